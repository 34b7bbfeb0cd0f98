#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sox/Value.h"

// A message's fields as a person reads them in the transcript: the text
// that sox::toText writes, shortened and folded to a width.
//
// Shortened: a text longer than kLongText bytes is written with its length
// and its start, <4,096 bytes: "abc…">. Folded: a value that does not fit on
// its line breaks at its fields and entries, each entry of a list on a line
// of its own and the fields of a record filling the lines; continuation
// lines are indented under the line they continue. Wide (width 0) writes
// everything as sox::toText does, on one line.
class ValueText {
public:
    // Texts longer than this many bytes are shortened (when not wide).
    static constexpr std::size_t kLongText = 64;

    // A text that stands for a list or record, or nothing: the transcript
    // writes an event's list that a packet above carried as a reference to
    // it.
    using Reference = std::function<std::optional<std::string>(const sox::Value&)>;

    // `lead` followed by the value, as lines of at most `width` columns
    // (0: one line, nothing shortened); continuation lines start with
    // `indent` blanks.
    static std::vector<std::string> fold(const std::string& lead, const sox::Value& value, std::size_t width,
                                         std::size_t indent, const Reference& reference = nullptr);
    // The value on one line, long texts shortened unless `wide`.
    static std::string flat(const sox::Value& value, bool wide, const Reference& reference = nullptr);
    // The value on one line as flat() writes it (without references), or
    // nothing when that text would be longer than `budget` bytes; no more
    // than about `budget` bytes are built on the way (a text's bytes are
    // looked at before they are written out).
    static std::optional<std::string> flatWithin(const sox::Value& value, bool wide, std::size_t budget);
    // A text shortened to `width` columns with "…" at the end.
    static std::string cut(const std::string& text, std::size_t width);

    // Columns a UTF-8 text takes on a terminal: one per character, two for
    // the wide characters of East Asian scripts.
    static std::size_t displayWidth(const std::string& text);
    // 4096 -> "4,096".
    static std::string grouped(uint64_t n);
};
