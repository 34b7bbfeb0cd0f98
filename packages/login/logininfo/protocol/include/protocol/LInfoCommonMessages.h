#pragma once

// Small messages that several managers share.

#include <cstdint>
#include <string>

#include "sox/Fields.h"

// A message without fields: marshals to zero bytes.
struct PEmpty : sox::Message<PEmpty> {
    SOX_ABOUT(PEmpty, "No fields: the URI alone is the request or notice.")
    static constexpr auto fields() { return std::tuple<>(); }
};

struct PUint32 : sox::Message<PUint32> {
    SOX_ABOUT(PUint32, "One number; what it is depends on the exchange (a uid, a sid or a result code).")
    uint32_t value = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(value, sox::U32).doc("The number.")); }
};

struct PUint32Pair : sox::Message<PUint32Pair> {
    SOX_ABOUT(PUint32Pair, "Two numbers; what they are depends on the exchange.")
    uint32_t first = 0;
    uint32_t second = 0;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(first, sox::U32).doc("The first number (a uid, a result code or an item number)."),
            SOX_FIELD(second, sox::U32).doc("The second number (a count, a sid or a value)."));
    }
};

struct PUint32String : sox::Message<PUint32String> {
    SOX_ABOUT(PUint32String, "A number and a text; what they are depends on the exchange.")
    PUint32String() {}  // a list entry: made without being cleared first (sox::Vec)
    uint32_t value = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value, sox::U32).doc("The number (a uid, a channel id or a result code)."),
                               SOX_FIELD(text, sox::Str).doc("The text (a name, a code or a version)."));
    }
};

struct PString : sox::Message<PString> {
    SOX_ABOUT(PString, "One text; what it is depends on the exchange (a token, a service's text).")
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(text, sox::Str).doc("The text, passed through unchanged."));
    }
};
