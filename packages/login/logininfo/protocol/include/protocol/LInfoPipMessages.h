#pragma once

// Messages of the PIP services: channels, users, and the texts of the
// authentication service. `mid` is the machine id, packed unchanged.

#include <cstdint>
#include <string>

#include "sox/Fields.h"

// 342: allocate a channel by name.
struct PPipAllocateChannel : sox::Message<PPipAllocateChannel> {
    std::string name;
    std::string mid;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(name, sox::Str), SOX_FIELD(mid, sox::Str)); }
};

// 598.
struct PPipAllocateChannelResp : sox::Message<PPipAllocateChannelResp> {
    uint32_t value1 = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32), SOX_FIELD(value2, sox::U16), SOX_FIELD(value3, sox::U16));
    }
};

// The result of a channel or user operation: 1110, 1622, 2134, 9302, 9814.
struct PPipResp : sox::Message<PPipResp> {
    uint16_t result = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(result, sox::U16)); }
};

// 1366: release a channel name.
struct PPipReleaseChannelName : sox::Message<PPipReleaseChannelName> {
    std::string name;
    uint32_t number = 0;
    std::string mid;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(name, sox::Str), SOX_FIELD(number, sox::U32), SOX_FIELD(mid, sox::Str));
    }
};

// 2646: allocate a channel, second form. The later text of the request goes
// first; the trailing constant is read back only when bytes remain.
struct PPipAllocateChannel20 : sox::Message<PPipAllocateChannel20> {
    std::string name;
    std::string mid;
    std::string text;
    uint32_t version = 0;  // always 1 when sent
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(name, sox::Str), SOX_FIELD(mid, sox::Str), SOX_FIELD(text, sox::Str),
                               SOX_FIELD_FLAGS(version, sox::kOptional, sox::U32));
    }
};

// 2902: the fourth value is 0 when absent.
struct PPipAllocateChannel20Resp : sox::Message<PPipAllocateChannel20Resp> {
    std::string text;
    uint32_t value1 = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    uint32_t value4 = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(text, sox::Str), SOX_FIELD(value1, sox::U32), SOX_FIELD(value2, sox::U16),
                               SOX_FIELD(value3, sox::U16), SOX_FIELD_FLAGS(value4, sox::kOptional, sox::U32));
    }
};

// 1290: register a PIP user. The third text is always empty, the fourth
// always "pip".
struct PPipRegisterUser : sox::Message<PPipRegisterUser> {
    std::string text1;
    std::string text2;
    std::string empty;
    std::string kind;
    std::string mid;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(text1, sox::Str), SOX_FIELD(text2, sox::Str), SOX_FIELD(empty, sox::Str),
                               SOX_FIELD(kind, sox::Str), SOX_FIELD(mid, sox::Str));
    }
};

// 1802.
struct PRegisterFenmarUdbRes : sox::Message<PRegisterFenmarUdbRes> {
    std::string text;
    uint16_t result = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(text, sox::Str), SOX_FIELD(result, sox::U16)); }
};
