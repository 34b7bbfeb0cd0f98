#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"

// One entry of a guild-information answer.
struct PGuildInfoItem : sox::Message<PGuildInfoItem> {
    PGuildInfoItem() {}  // a list entry: made without being cleared first (sox::Vec)
    uint32_t infoId = 0;
    std::string infoName;
    uint16_t infoCode = 0;
    bool infoFlag = false;
    uint32_t infoValue1 = 0;
    uint32_t infoValue2 = 0;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(infoId, sox::U32), SOX_FIELD(infoName, sox::Str),
                               SOX_FIELD(infoCode, sox::U16), SOX_FIELD(infoFlag, sox::Bool),
                               SOX_FIELD(infoValue1, sox::U32), SOX_FIELD(infoValue2, sox::U32));
    }
};

// One guild the user has left. The wire order differs from the leave table's
// column order: roler comes last.
struct PLeaveItem : sox::Message<PLeaveItem> {
    PLeaveItem() {}  // a list entry: made without being cleared first (sox::Vec)
    std::string name;
    uint32_t sid = 0;
    uint32_t asid = 0;
    uint32_t jifen = 0;
    uint32_t leaveTime = 0;
    uint32_t clearJifenTime = 0;
    std::string adminName;
    uint32_t leaveOpUid = 0;
    uint32_t roler = 0;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(name, sox::Str), SOX_FIELD(sid, sox::U32), SOX_FIELD(asid, sox::U32),
                               SOX_FIELD(jifen, sox::U32), SOX_FIELD(leaveTime, sox::U32),
                               SOX_FIELD(clearJifenTime, sox::U32), SOX_FIELD(adminName, sox::Str),
                               SOX_FIELD(leaveOpUid, sox::U32), SOX_FIELD(roler, sox::U32));
    }
};

// 20743: asks for a user's guild information.
struct PGetGuildInfoReq : sox::Message<PGetGuildInfoReq> {
    uint32_t uid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(uid, sox::U32)); }
};

// 20999: guild information.
struct PGetGuildInfoRes : sox::Message<PGetGuildInfoRes> {
    uint32_t uid = 0;
    std::vector<PGuildInfoItem> entries;
    uint8_t tailValue = 0;
    bool tailFlag = false;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32), SOX_FIELD(entries, sox::Vec<sox::Msg>),
                               SOX_FIELD(tailValue, sox::U8), SOX_FIELD(tailFlag, sox::Bool));
    }
};

// 18695 out: leave a guild.
struct PLeaveGuildReq : sox::Message<PLeaveGuildReq> {
    uint32_t sid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(sid, sox::U32)); }
};

// 18695 back.
struct PLeaveGuildRes : sox::Message<PLeaveGuildRes> {
    uint32_t value = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(value, sox::U32)); }
};

// 19975 out: settle in a guild; the sid comes first on the wire.
struct PSettleGuildReq : sox::Message<PSettleGuildReq> {
    uint32_t sid = 0;
    uint32_t value = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(value, sox::U32)); }
};

// 19975 back.
struct PSettleGuildRes : sox::Message<PSettleGuildRes> {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;  // two bytes on the wire
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32), SOX_FIELD(value2, sox::U32), SOX_FIELD(value3, sox::U16));
    }
};

// 62727: asks for the leave list; the text is always sent empty.
struct PSyncLeaveListReq : sox::Message<PSyncLeaveListReq> {
    std::string text;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(text, sox::Str)); }
};

// 62983: the guilds the user has left.
struct PSyncLeaveListRes : sox::Message<PSyncLeaveListRes> {
    uint32_t uid = 0;
    std::vector<PLeaveItem> list;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32), SOX_FIELD(list, sox::Vec<sox::Msg>));
    }
};
