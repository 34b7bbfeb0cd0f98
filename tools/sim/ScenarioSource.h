#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

// The bounds on what a scenario is read from, and the reading itself: a
// scenario is text, read one bounded line at a time, so that a device, an
// endless line or a binary file cannot make the reader grow without end.
struct ScenarioLimits {
    // How deep includes nest: a file may include one that includes another,
    // and so on, this many files deep; the next include is an error.
    std::size_t maxIncludeDepth = 32;
    // The longest line, in bytes (without its newline). 4 MiB holds a
    // `packet … hex` step of a body of well over a MiB; the scenarios that
    // come with the tool have lines of a few hundred bytes.
    std::size_t maxLineBytes = std::size_t{4} << 20;
    // The largest scenario file (or included file), in bytes.
    uint64_t maxFileBytes = uint64_t{64} << 20;

    // The most the command line may set the first two to: the depth is the
    // depth of the reader's recursion, the line what it holds at once.
    static constexpr std::size_t kMostIncludeDepth = 256;
    static constexpr std::size_t kMostLineBytes = std::size_t{256} << 20;
    // A file is read a line at a time: its size is bounded only so that a
    // huge file is refused before it is read through.
    static constexpr uint64_t kMostFileBytes = uint64_t{1} << 40;
};

class ScenarioSource {
public:
    enum class Read { Line, End, TooLong };

    // Reads one line of `in` into `line` (without its newline), holding at
    // most `maxBytes` bytes of it. TooLong: the line goes on past that; what
    // follows its first `maxBytes` bytes is left unread. End: nothing was
    // left to read.
    static Read readLine(std::istream& in, std::string& line, std::size_t maxBytes);
    // Reads and drops the rest of a line that was TooLong, up to and with
    // its newline.
    static void skipLine(std::istream& in);

    // Why `line` is not text: "a NUL byte at column 5" or "a byte that is
    // not UTF-8 at column 5"; nothing when it is text.
    static std::optional<std::string> notText(const std::string& line);

    // Why the file at `path` cannot be a scenario file, as it follows the
    // path in a message ("is a directory, not a scenario file", "is not a
    // regular file …", "is larger than …", "is not text: line 3 has …",
    // "has a line longer than …"), or nothing. A path that cannot be
    // opened is left to the caller (nothing is returned for it). The file
    // is read through once, one bounded line at a time.
    static std::optional<std::string> problem(const std::string& path, const ScenarioLimits& limits);

    // The message of a line longer than the limit.
    static std::string tooLong(std::size_t maxBytes);
};
