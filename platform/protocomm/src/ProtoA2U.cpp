#include "protocomm/ProtoA2U.h"

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool isLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Index of the first code unit that is not part of a well-formed character
// (a lone lead surrogate, a lone trail surrogate), or npos when the text is
// well formed.
std::size_t findInvalidUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isLeadSurrogate(unit)) {
            if (i + 1 < text.size() && isTrailSurrogate(text[i + 1])) {
                ++i;  // a complete pair
                continue;
            }
            return i;
        }
        if (isTrailSurrogate(unit)) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

// A copy of `text` in which every unpaired surrogate is replaced by U+FFFD.
// utfcpp's utf16to8 throws utf8::invalid_utf16 on an unpaired surrogate, so
// the text it is given must already be well formed.
std::u16string replaceUnpairedSurrogates(std::u16string_view text, std::size_t firstInvalid) {
    std::u16string clean(text.substr(0, firstInvalid));
    clean.reserve(text.size());
    for (std::size_t i = firstInvalid; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isLeadSurrogate(unit) && i + 1 < text.size() && isTrailSurrogate(text[i + 1])) {
            clean.push_back(unit);
            clean.push_back(text[i + 1]);
            ++i;
        } else if (isLeadSurrogate(unit) || isTrailSurrogate(unit)) {
            // The unit after a lone lead surrogate is examined on its own in
            // the next round, so "lead, other" keeps the other character.
            clean.push_back(kReplacement);
        } else {
            clean.push_back(unit);
        }
    }
    return clean;
}

// Appends the UTF-16 form of `bytes` to `out` when every byte belongs to a
// well-formed UTF-8 sequence (the Unicode standard's table of well-formed
// byte sequences: no overlong form, no surrogate, nothing above U+10FFFF,
// nothing truncated) and returns true; returns false at the first byte that
// does not, with `out` holding a partial result. Exactly the texts that
// utf8::is_valid accepts convert here, with the same result as utf8to16,
// in one pass and without growing `out` byte by byte.
bool convertWellFormed(std::string_view bytes, std::u16string& out) {
    const std::size_t start = out.size();
    // A UTF-8 text never has more UTF-16 units than bytes.
    out.resize(start + bytes.size());
    char16_t* o = out.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    const auto continuation = [](unsigned char b) { return (b & 0xC0u) == 0x80u; };
    while (p != end) {
#if defined(__SSE2__)
        // Sixteen ASCII bytes at a time, widened to units in two stores.
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(chunk) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(chunk, zero));
            o += 16;
            p += 16;
        }
#endif
        // Eight ASCII bytes at a time.
        while (end - p >= 8) {
            uint64_t chunk;
            std::memcpy(&chunk, p, sizeof chunk);
            if ((chunk & 0x8080808080808080ull) != 0) break;
            for (int i = 0; i < 8; ++i) o[i] = static_cast<char16_t>(p[i]);
            o += 8;
            p += 8;
        }
        if (p == end) break;
        const unsigned c = *p;
        const std::ptrdiff_t left = end - p;
        if (c < 0x80) {
            *o++ = static_cast<char16_t>(c);
            p += 1;
        } else if (c < 0xC2) {
            return false;  // a continuation byte, or the lead of an overlong pair
        } else if (c < 0xE0) {
            if (left < 2 || !continuation(p[1])) return false;
            *o++ = static_cast<char16_t>(((c & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
        } else if (c < 0xF0) {
            if (left < 3 || !continuation(p[1]) || !continuation(p[2])) return false;
            if (c == 0xE0 && p[1] < 0xA0) return false;   // overlong
            if (c == 0xED && p[1] >= 0xA0) return false;  // a surrogate
            *o++ = static_cast<char16_t>(((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
            p += 3;
        } else if (c < 0xF5) {
            if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return false;
            if (c == 0xF0 && p[1] < 0x90) return false;   // overlong
            if (c == 0xF4 && p[1] >= 0x90) return false;  // above U+10FFFF
            const uint32_t cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            const uint32_t v = cp - 0x10000u;
            *o++ = static_cast<char16_t>(0xD800u + (v >> 10));
            *o++ = static_cast<char16_t>(0xDC00u + (v & 0x3FFu));
            p += 4;
        } else {
            return false;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

}  // namespace

std::string ProtoA2U::app2net(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    const std::size_t firstInvalid = findInvalidUtf16(text);
    if (firstInvalid == std::u16string_view::npos) {
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(bytes));
    } else {
        const std::u16string clean = replaceUnpairedSurrogates(text, firstInvalid);
        utf8::utf16to8(clean.begin(), clean.end(), std::back_inserter(bytes));
    }
    return bytes;
}

std::u16string ProtoA2U::net2app(std::string_view bytes) {
    std::u16string text;
    net2app(bytes, text);
    return text;
}

void ProtoA2U::net2app(std::string_view bytes, std::u16string& text) {
    text.clear();
    if (bytes.empty() || convertWellFormed(bytes, text)) return;
    text.clear();
    text.reserve(bytes.size());
    if (utf8::is_valid(bytes.begin(), bytes.end())) {
        utf8::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(text));
    } else {
        // replace_invalid writes one U+FFFD for each malformed sequence (a
        // lead byte with the continuation bytes that follow it) and for each
        // stray byte that cannot start a sequence; its output is valid UTF-8,
        // so the conversion after it cannot throw. The text may be a secret:
        // the intermediate copy is made in one buffer (a replacement takes
        // at most three bytes for each byte replaced) and zeroed before it
        // is freed.
        std::string clean;
        clean.reserve(3 * bytes.size());
        struct Wipe {
            std::string& s;
            ~Wipe() {
                s.resize(s.capacity());
                explicit_bzero(s.data(), s.size());
            }
        } wipe{clean};
        utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(clean));
        utf8::utf8to16(clean.begin(), clean.end(), std::back_inserter(text));
    }
}
