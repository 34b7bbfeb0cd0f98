#pragma once

// Reference definitions of well-formed UTF-8 and UTF-16 and of the
// conversions between them, written out from the Unicode standard so that
// the fuzz targets can check the library's conversions against them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// The code points of well-formed UTF-8 (Unicode table 3-7: no overlong
// form, no surrogate, nothing above U+10FFFF, nothing truncated), or no
// value.
inline std::optional<std::u32string> decodeUtf8(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        char32_t cp = 0;
        if (c < 0x80) {
            n = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0Fu;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07u;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return std::nullopt;
        }
        if (s.size() - i < n) return std::nullopt;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0u) != 0x80u) return std::nullopt;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

inline bool validUtf8(std::string_view s) { return decodeUtf8(s).has_value(); }

inline bool isLead(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isTrail(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code points of UTF-16 text, each unpaired surrogate read as U+FFFD;
// `wellFormed` tells whether there was none.
inline std::u32string decodeUtf16(std::u16string_view t, bool& wellFormed) {
    std::u32string out;
    wellFormed = true;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (isLead(t[i]) && i + 1 < t.size() && isTrail(t[i + 1])) {
            out.push_back(0x10000 + ((char32_t{t[i]} - 0xD800) << 10) + (char32_t{t[i + 1]} - 0xDC00));
            ++i;
        } else if (isLead(t[i]) || isTrail(t[i])) {
            out.push_back(0xFFFD);
            wellFormed = false;
        } else {
            out.push_back(t[i]);
        }
    }
    return out;
}

inline std::u16string encodeUtf16(std::u32string_view cps) {
    std::u16string out;
    for (char32_t cp : cps) {
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

inline std::string encodeUtf8(std::u32string_view cps) {
    std::string out;
    for (char32_t cp : cps) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace fuzz
