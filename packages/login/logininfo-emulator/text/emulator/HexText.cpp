/*
 * Converts bytes to hex digits and back; decode accepts what encode writes, and also upper case,
 * blanks and one leading prefix.
 */
#include "emulator/HexText.h"

#include <stdexcept>

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string HexText::encode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside kDigits.
        // Byte 0xaf gives indexes 10 and 15, hence "af".
        auto c = static_cast<unsigned char>(ch);
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::string HexText::decode(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    if (text.substr(start, 2) == "0x" || text.substr(start, 2) == "0X") start += 2;
    std::string out;
    // Holds the first digit of a pair, or -1 between pairs. Blanks leave it alone, so "a b" is the
    // single byte 0xab.
    int high = -1;
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        if (isBlank(c)) continue;
        int v = digitValue(c);
        if (v < 0) {
            // The position counts from 1 in the whole text, prefix and blanks included: "0x1g"
            // reports 4.
            throw std::invalid_argument("not a hex digit: '" + std::string(1, c) + "' at " + std::to_string(i + 1));
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("an odd number of hex digits");
    return out;
}
