#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"

// One entry of a guild-information answer.
struct PGuildInfoItem : sox::Message<PGuildInfoItem> {
    SOX_ABOUT(PGuildInfoItem, "One entry of a user's guild information.")
    PGuildInfoItem() {}  // a list entry: made without being cleared first (sox::Vec)
    uint32_t infoId = 0;
    std::string infoName;
    uint16_t infoCode = 0;
    bool infoFlag = false;
    uint32_t infoValue1 = 0;
    uint32_t infoValue2 = 0;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(infoId, sox::U32).doc("The entry's id."),
                               SOX_FIELD(infoName, sox::Str).doc("The entry's name."),
                               SOX_FIELD(infoCode, sox::U16).doc("The entry's code."),
                               SOX_FIELD(infoFlag, sox::Bool).doc("The entry's flag."),
                               SOX_FIELD(infoValue1, sox::U32).doc("The entry's first value."),
                               SOX_FIELD(infoValue2, sox::U32).doc("The entry's second value."));
    }
};

// One guild the user has left. The wire order differs from the leave table's
// column order: roler comes last.
struct PLeaveItem : sox::Message<PLeaveItem> {
    SOX_ABOUT(PLeaveItem, "One guild the user has left (roler travels last).")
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
        return std::make_tuple(
            SOX_FIELD(name, sox::Str).doc("The guild's name."), SOX_FIELD(sid, sox::U32).doc("The guild channel's id."),
            SOX_FIELD(asid, sox::U32).doc("The guild channel's short id."),
            SOX_FIELD(jifen, sox::U32).doc("The points the user had earned in the guild."),
            SOX_FIELD(leaveTime, sox::U32).doc("When the user left, in seconds since 1970."),
            SOX_FIELD(clearJifenTime, sox::U32).doc("When the points are cleared, in seconds since 1970."),
            SOX_FIELD(adminName, sox::Str)
                .doc("The name of the administrator who made the user leave (empty: the user left)."),
            SOX_FIELD(leaveOpUid, sox::U32).doc("The uid of whoever made the user leave."),
            SOX_FIELD(roler, sox::U32).doc("The role the user had in the guild."));
    }
};

// 20743: asks for a user's guild information.
struct PGetGuildInfoReq : sox::Message<PGetGuildInfoReq> {
    SOX_ABOUT(PGetGuildInfoReq, "Asks for a user's guild information.")
    uint32_t uid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(uid, sox::U32).doc("The uid asked about.")); }
};

// 20999: guild information.
struct PGetGuildInfoRes : sox::Message<PGetGuildInfoRes> {
    SOX_ABOUT(PGetGuildInfoRes, "A user's guild information.")
    uint32_t uid = 0;
    std::vector<PGuildInfoItem> entries;
    uint8_t tailValue = 0;
    bool tailFlag = false;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32).doc("The uid the information is about."),
                               SOX_FIELD(entries, sox::Vec<sox::Msg>).doc("The information, one entry each."),
                               SOX_FIELD(tailValue, sox::U8).doc("A number after the entries."),
                               SOX_FIELD(tailFlag, sox::Bool).doc("A flag after the entries."));
    }
};

// 18695 out: leave a guild.
struct PLeaveGuildReq : sox::Message<PLeaveGuildReq> {
    SOX_ABOUT(PLeaveGuildReq, "Leave a guild.")
    uint32_t sid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(sid, sox::U32).doc("The guild channel's id.")); }
};

// 18695 back.
struct PLeaveGuildRes : sox::Message<PLeaveGuildRes> {
    SOX_ABOUT(PLeaveGuildRes, "The answer to leaving a guild.")
    uint32_t value = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value, sox::U32).doc("The result: 0 left, else the service's error code."));
    }
};

// 19975 out: settle in a guild; the sid comes first on the wire.
struct PSettleGuildReq : sox::Message<PSettleGuildReq> {
    SOX_ABOUT(PSettleGuildReq, "Settle in a guild (make it the user's home guild).")
    uint32_t sid = 0;
    uint32_t value = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(sid, sox::U32).doc("The guild channel's id."),
                               SOX_FIELD(value, sox::U32).doc("The settle value the user interface asked for."));
    }
};

// 19975 back.
struct PSettleGuildRes : sox::Message<PSettleGuildRes> {
    SOX_ABOUT(PSettleGuildRes, "The answer to settling in a guild.")
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;  // two bytes on the wire
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32).doc("The result: 0 settled, else the service's error code."),
                               SOX_FIELD(value2, sox::U32).doc("The guild channel's id."),
                               SOX_FIELD(value3, sox::U16).doc("A further number (two bytes)."));
    }
};

// 62727: asks for the leave list; the text is always sent empty.
struct PSyncLeaveListReq : sox::Message<PSyncLeaveListReq> {
    SOX_ABOUT(PSyncLeaveListReq, "Asks for the list of guilds the user has left.")
    std::string text;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(text, sox::Str).doc("Always sent empty.")); }
};

// 62983: the guilds the user has left.
struct PSyncLeaveListRes : sox::Message<PSyncLeaveListRes> {
    SOX_ABOUT(PSyncLeaveListRes, "The guilds the user has left.")
    uint32_t uid = 0;
    std::vector<PLeaveItem> list;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32).doc("The uid the list is about."),
                               SOX_FIELD(list, sox::Vec<sox::Msg>).doc("The guilds left, one entry each."));
    }
};
