#pragma once

// Small messages that several managers share.

#include <cstdint>
#include <string>

#include "sox/Fields.h"

// A message without fields: marshals to zero bytes.
struct PEmpty : sox::Message<PEmpty> {
    static constexpr auto fields() { return std::tuple<>(); }
};

struct PUint32 : sox::Message<PUint32> {
    uint32_t value = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(value, sox::U32)); }
};

struct PUint32Pair : sox::Message<PUint32Pair> {
    uint32_t first = 0;
    uint32_t second = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(first, sox::U32), SOX_FIELD(second, sox::U32)); }
};

struct PUint32String : sox::Message<PUint32String> {
    PUint32String() {}  // a list entry: made without being cleared first (sox::Vec)
    uint32_t value = 0;
    std::string text;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(value, sox::U32), SOX_FIELD(text, sox::Str)); }
};

struct PString : sox::Message<PString> {
    std::string text;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(text, sox::Str)); }
};
