/*
 * Reads unsigned decimal or 0x numbers: readPrefix takes the number at the front of a text, and
 * parse builds on it to demand that the whole text is a number within a limit.
 */
#include "emulator/NumberText.h"

#include <stdexcept>

namespace {

int digitValue(char c, unsigned base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

}  // namespace

bool NumberText::looksLikeNumber(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// Returns how many characters were used, 0 if no number starts the text: "12ab" gives 12 and 2.
std::size_t NumberText::readPrefix(std::string_view text, uint64_t& value) {
    value = 0;
    if (!looksLikeNumber(text)) return 0;
    unsigned base = 10;
    std::size_t pos = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        pos = 2;
        if (pos >= text.size() || digitValue(text[pos], 16) < 0) {
            throw std::invalid_argument("0x without hexadecimal digits");
        }
    }
    uint64_t v = 0;
    for (; pos < text.size(); ++pos) {
        int d = digitValue(text[pos], base);
        if (d < 0) break;
        // Tested before multiplying, as the product could wrap. With v at 1844674407370955161 in
        // base 10, a next digit 5 gives exactly UINT64_MAX, and 6 is refused.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / base) throw std::invalid_argument("a number of 2^64 or more");
        v = v * base + static_cast<uint64_t>(d);
    }
    value = v;
    return pos;
}

uint64_t NumberText::parse(std::string_view text, uint64_t max, std::string_view what) {
    auto refuse = [&]() -> uint64_t {
        throw std::invalid_argument("expected " + std::string(what) + " from 0 to " + std::to_string(max) +
                                    " (decimal or 0x hex), got \"" + std::string(text) + "\"");
    };
    uint64_t v = 0;
    std::size_t used = 0;
    try {
        used = readPrefix(text, v);
    } catch (const std::invalid_argument&) {
        return refuse();
    }
    // An empty text uses 0 of 0 characters, so comparing with the size alone would accept it.
    if (used == 0 || used != text.size() || v > max) return refuse();
    return v;
}
