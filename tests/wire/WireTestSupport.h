#pragma once

// Helpers shared by the wire tests: byte strings written as hex, and the
// text of an exception of one expected type.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wiretest {

// The bytes as lower-case hex pairs separated by blanks ("34 12").
inline std::string hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (i != 0) out += ' ';
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0F];
    }
    return out;
}

// A byte string from a list of byte values.
inline std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out += static_cast<char>(static_cast<unsigned char>(v));
    return out;
}

// what() of the E that f throws, or "<nothing thrown>". Exceptions of other
// types propagate and fail the test.
template <class E, class F>
std::string thrownText(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

}  // namespace wiretest
