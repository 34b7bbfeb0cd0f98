#include "protocomm/ProtoA2U.h"

#include <cstddef>
#include <iterator>

#include <utf8.h>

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
    text.reserve(bytes.size());
    if (utf8::is_valid(bytes.begin(), bytes.end())) {
        utf8::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(text));
    } else {
        // replace_invalid writes one U+FFFD for each malformed sequence (a
        // lead byte with the continuation bytes that follow it) and for each
        // stray byte that cannot start a sequence; its output is valid UTF-8,
        // so the conversion after it cannot throw.
        const std::string clean = utf8::replace_invalid(bytes);
        utf8::utf8to16(clean.begin(), clean.end(), std::back_inserter(text));
    }
    return text;
}
