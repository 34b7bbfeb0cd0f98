#pragma once

// Messages of the PIP services: channels, users, and the texts of the
// authentication service. `mid` is the machine id, packed unchanged.

#include <cstdint>
#include <string>

#include "sox/Fields.h"

// 342: allocate a channel by name.
struct PPipAllocateChannel : sox::Message<PPipAllocateChannel> {
    SOX_ABOUT(PPipAllocateChannel, "Allocate a PIP channel by name.")
    std::string name;
    std::string mid;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(name, sox::Str).doc("The channel's name."),
                               SOX_FIELD(mid, sox::Str).doc("The machine id, packed unchanged."));
    }
};

// 598.
struct PPipAllocateChannelResp : sox::Message<PPipAllocateChannelResp> {
    SOX_ABOUT(PPipAllocateChannelResp, "The channel allocated.")
    uint32_t value1 = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32).doc("The allocated channel's id."),
                               SOX_FIELD(value2, sox::U16).doc("The answer's second number."),
                               SOX_FIELD(value3, sox::U16).doc("The answer's third number."));
    }
};

// The result of a channel or user operation: 1110, 1622, 2134, 9302, 9814.
struct PPipResp : sox::Message<PPipResp> {
    SOX_ABOUT(PPipResp, "The result of a PIP channel or user operation.")
    uint16_t result = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(result, sox::U16).doc("The result: 0 done, else the service's error code."));
    }
};

// 1366: release a channel name.
struct PPipReleaseChannelName : sox::Message<PPipReleaseChannelName> {
    SOX_ABOUT(PPipReleaseChannelName, "Release a PIP channel name.")
    std::string name;
    uint32_t number = 0;
    std::string mid;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(name, sox::Str).doc("The channel's name."),
                               SOX_FIELD(number, sox::U32).doc("The channel's number."),
                               SOX_FIELD(mid, sox::Str).doc("The machine id, packed unchanged."));
    }
};

// 2646: allocate a channel, second form. The later text of the request goes
// first; the trailing constant is read back only when bytes remain.
struct PPipAllocateChannel20 : sox::Message<PPipAllocateChannel20> {
    SOX_ABOUT(PPipAllocateChannel20,
              "Allocate a PIP channel, second form; the trailing version is read back only when bytes remain.")
    std::string name;
    std::string mid;
    std::string text;
    uint32_t version = 0;  // always 1 when sent
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(name, sox::Str).doc("The channel's name."),
                               SOX_FIELD(mid, sox::Str).doc("The machine id, packed unchanged."),
                               SOX_FIELD(text, sox::Str).doc("The later text of the request."),
                               SOX_FIELD_FLAGS(version, sox::kOptional, sox::U32).doc("Always 1 when sent."));
    }
};

// 2902: the fourth value is 0 when absent.
struct PPipAllocateChannel20Resp : sox::Message<PPipAllocateChannel20Resp> {
    SOX_ABOUT(PPipAllocateChannel20Resp, "The channel allocated, second form; the fourth value is 0 when absent.")
    std::string text;
    uint32_t value1 = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    uint32_t value4 = 0;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(text, sox::Str).doc("The service's text."),
            SOX_FIELD(value1, sox::U32).doc("The allocated channel's id."),
            SOX_FIELD(value2, sox::U16).doc("The answer's second number."),
            SOX_FIELD(value3, sox::U16).doc("The answer's third number."),
            SOX_FIELD_FLAGS(value4, sox::kOptional, sox::U32).doc("The answer's fourth number (0 when absent)."));
    }
};

// 1290: register a PIP user. The third text is always empty, the fourth
// always "pip".
struct PPipRegisterUser : sox::Message<PPipRegisterUser> {
    SOX_ABOUT(PPipRegisterUser, "Register a PIP user.")
    std::string text1;
    std::string text2;
    std::string empty;
    std::string kind;
    std::string mid;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(text1, sox::Str).doc("The user's first text (the name)."),
                               SOX_FIELD(text2, sox::Str).doc("The user's second text."),
                               SOX_FIELD(empty, sox::Str).doc("Always empty."),
                               SOX_FIELD(kind, sox::Str).doc("Always \"pip\"."),
                               SOX_FIELD(mid, sox::Str).doc("The machine id, packed unchanged."));
    }
};

// 1802.
struct PRegisterFenmarUdbRes : sox::Message<PRegisterFenmarUdbRes> {
    SOX_ABOUT(PRegisterFenmarUdbRes, "The answer to registering a PIP user.")
    std::string text;
    uint16_t result = 0;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(text, sox::Str).doc("The service's text."),
            SOX_FIELD(result, sox::U16).doc("The result: 0 registered, else the service's error code."));
    }
};
