#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Unsigned numbers as the simulator reads them everywhere (scenario words,
// values in braces, the command line, push arguments): decimal digits, or
// "0x" and hexadecimal digits. No sign, no blanks, no suffix.
class NumberText {
public:
    // The number `text` spells, at most `max`. Throws std::invalid_argument
    // naming `what` and the allowed range for anything else: "expected
    // <what> from 0 to <max> (decimal or 0x hex), got "<text>"".
    static uint64_t parse(std::string_view text, uint64_t max = UINT64_MAX, std::string_view what = "a number");
    // Reads a number from the front of `text` into `value`; returns how many
    // characters it took, 0 when `text` does not start with a digit. Throws
    // std::invalid_argument for a number of 2^64 or more and for "0x"
    // without digits.
    static std::size_t readPrefix(std::string_view text, uint64_t& value);
    // Whether `text` is spelt as a number (a digit first).
    static bool looksLikeNumber(std::string_view text);
};
