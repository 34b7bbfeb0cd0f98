#pragma once

// The line loop of the logininfo-json command line, apart from its argument
// parsing so that a test or a fuzz target runs the very same code in its own
// process: it reads lines, hands each to the client (or executes it) and
// writes every object the client gives as one line.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "logininfo/json_client.h"

namespace linfobridge {

// The client's own limit of nesting, the most the bridge takes.
inline constexpr int kMaxDepth = 64;

// The smallest outbox budget ("maxOutboxBytes") the bridge runs with: the
// end of the input is known by an object that comes through the outbox, an
// error of about 100 bytes, which a smaller budget could drop every time.
inline constexpr std::size_t kMinOutboxBytes = 1024;

struct Options {
    // The longest line taken, without its newline; a longer one is skipped
    // (never held whole) and answered with one error object.
    std::size_t maxLineBytes = std::size_t{64} << 20;
    // How deep a line's values may sit inside arrays and objects, 1 to
    // kMaxDepth (the client's own limit, the default); a deeper line is
    // answered with one error object and nothing of it is built.
    int maxDepth = kMaxDepth;
};

// Puts at most `size` bytes of the input at `buffer`; 0 at its end.
using Read = std::function<std::size_t(char* buffer, std::size_t size)>;
// Takes one output line, without its newline. Called from two threads, never
// at the same time.
using Write = std::function<void(std::string_view line)>;

// Reads the input to its end: an empty line is skipped; every other line
// gets exactly one answer among the lines written, with the line's "@extra"
// when it has one that could be read. A line executed or refused here is
// answered at once; the replies to the lines sent come in their order.
// Once the input has ended, returns after the answers to every line (and
// what the client gave before them) have been written, or the outbox's
// notice of those dropped at its budget, which must be at least
// kMinOutboxBytes. The client stays the caller's.
void run(logininfo_json_client* client, const Options& options, const Read& read, const Write& write);

// Whether the object on `line` carries a secret: "secret": true at its top
// level. Its "body" is then the only member that holds it.
bool carriesSecret(std::string_view line);
// The line as a log shows it: a marked object with its "body" replaced by
// "<hidden>", any other line as it is.
std::string redacted(std::string_view line);

}  // namespace linfobridge
