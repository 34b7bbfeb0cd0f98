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
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Str>("name", &PPipAllocateChannel::name),
                               sox::field<sox::Str>("mid", &PPipAllocateChannel::mid));
    }
};

// 598.
struct PPipAllocateChannelResp : sox::Message<PPipAllocateChannelResp> {
    uint32_t value1 = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("value1", &PPipAllocateChannelResp::value1),
                               sox::field<sox::U16>("value2", &PPipAllocateChannelResp::value2),
                               sox::field<sox::U16>("value3", &PPipAllocateChannelResp::value3));
    }
};

// The result of a channel or user operation: 1110, 1622, 2134, 9302, 9814.
struct PPipResp : sox::Message<PPipResp> {
    uint16_t result = 0;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::U16>("result", &PPipResp::result)); }
};

// 1366: release a channel name.
struct PPipReleaseChannelName : sox::Message<PPipReleaseChannelName> {
    std::string name;
    uint32_t number = 0;
    std::string mid;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Str>("name", &PPipReleaseChannelName::name),
                               sox::field<sox::U32>("number", &PPipReleaseChannelName::number),
                               sox::field<sox::Str>("mid", &PPipReleaseChannelName::mid));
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
        return std::make_tuple(sox::field<sox::Str>("name", &PPipAllocateChannel20::name),
                               sox::field<sox::Str>("mid", &PPipAllocateChannel20::mid),
                               sox::field<sox::Str>("text", &PPipAllocateChannel20::text),
                               sox::field<sox::U32>("version", &PPipAllocateChannel20::version, sox::kOptional));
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
        return std::make_tuple(sox::field<sox::Str>("text", &PPipAllocateChannel20Resp::text),
                               sox::field<sox::U32>("value1", &PPipAllocateChannel20Resp::value1),
                               sox::field<sox::U16>("value2", &PPipAllocateChannel20Resp::value2),
                               sox::field<sox::U16>("value3", &PPipAllocateChannel20Resp::value3),
                               sox::field<sox::U32>("value4", &PPipAllocateChannel20Resp::value4, sox::kOptional));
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
        return std::make_tuple(sox::field<sox::Str>("text1", &PPipRegisterUser::text1),
                               sox::field<sox::Str>("text2", &PPipRegisterUser::text2),
                               sox::field<sox::Str>("empty", &PPipRegisterUser::empty),
                               sox::field<sox::Str>("kind", &PPipRegisterUser::kind),
                               sox::field<sox::Str>("mid", &PPipRegisterUser::mid));
    }
};

// 1802.
struct PRegisterFenmarUdbRes : sox::Message<PRegisterFenmarUdbRes> {
    std::string text;
    uint16_t result = 0;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Str>("text", &PRegisterFenmarUdbRes::text),
                               sox::field<sox::U16>("result", &PRegisterFenmarUdbRes::result));
    }
};
