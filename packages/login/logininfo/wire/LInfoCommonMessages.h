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
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::U32>("value", &PUint32::value)); }
};

struct PUint32Pair : sox::Message<PUint32Pair> {
    uint32_t first = 0;
    uint32_t second = 0;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("first", &PUint32Pair::first),
                               sox::field<sox::U32>("second", &PUint32Pair::second));
    }
};

struct PUint32String : sox::Message<PUint32String> {
    uint32_t value = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("value", &PUint32String::value),
                               sox::field<sox::Str>("text", &PUint32String::text));
    }
};

struct PString : sox::Message<PString> {
    std::string text;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::Str>("text", &PString::text)); }
};
