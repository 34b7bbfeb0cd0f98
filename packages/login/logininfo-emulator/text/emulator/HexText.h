#pragma once

#include <string>
#include <string_view>

// Bytes as hex digits and back: the one place the simulator, its transcript,
// its scenarios and the test host turn bytes into text and text into bytes,
// so that what one of them prints the others read.
class HexText {
public:
    // Two lower-case digits a byte, no separators.
    static std::string encode(std::string_view bytes);
    // The bytes of hex digits, upper or lower case, with or without a "0x"
    // in front; blanks between the digits are ignored. Throws
    // std::invalid_argument for any other character or an odd number of
    // digits.
    static std::string decode(std::string_view text);
};
