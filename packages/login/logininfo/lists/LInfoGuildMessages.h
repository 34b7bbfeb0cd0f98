#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"

// One entry of a guild-information answer.
struct PGuildInfoItem : sox::Message<PGuildInfoItem> {
    uint32_t infoId = 0;
    std::string infoName;
    uint16_t infoCode = 0;
    bool infoFlag = false;
    uint32_t infoValue1 = 0;
    uint32_t infoValue2 = 0;

    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("infoId", &PGuildInfoItem::infoId),
                               sox::field<sox::Str>("infoName", &PGuildInfoItem::infoName),
                               sox::field<sox::U16>("infoCode", &PGuildInfoItem::infoCode),
                               sox::field<sox::Bool>("infoFlag", &PGuildInfoItem::infoFlag),
                               sox::field<sox::U32>("infoValue1", &PGuildInfoItem::infoValue1),
                               sox::field<sox::U32>("infoValue2", &PGuildInfoItem::infoValue2));
    }
};

// One guild the user has left. The wire order differs from the leave table's
// column order: roler comes last.
struct PLeaveItem : sox::Message<PLeaveItem> {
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
        return std::make_tuple(sox::field<sox::Str>("name", &PLeaveItem::name),
                               sox::field<sox::U32>("sid", &PLeaveItem::sid),
                               sox::field<sox::U32>("asid", &PLeaveItem::asid),
                               sox::field<sox::U32>("jifen", &PLeaveItem::jifen),
                               sox::field<sox::U32>("leaveTime", &PLeaveItem::leaveTime),
                               sox::field<sox::U32>("clearJifenTime", &PLeaveItem::clearJifenTime),
                               sox::field<sox::Str>("adminName", &PLeaveItem::adminName),
                               sox::field<sox::U32>("leaveOpUid", &PLeaveItem::leaveOpUid),
                               sox::field<sox::U32>("roler", &PLeaveItem::roler));
    }
};

// 20743: asks for a user's guild information.
struct PGetGuildInfoReq : sox::Message<PGetGuildInfoReq> {
    uint32_t uid = 0;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::U32>("uid", &PGetGuildInfoReq::uid)); }
};

// 20999: guild information.
struct PGetGuildInfoRes : sox::Message<PGetGuildInfoRes> {
    uint32_t uid = 0;
    std::vector<PGuildInfoItem> entries;
    uint8_t tailValue = 0;
    bool tailFlag = false;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("uid", &PGetGuildInfoRes::uid),
                               sox::field<sox::Vec<sox::Msg>>("entries", &PGetGuildInfoRes::entries),
                               sox::field<sox::U8>("tailValue", &PGetGuildInfoRes::tailValue),
                               sox::field<sox::Bool>("tailFlag", &PGetGuildInfoRes::tailFlag));
    }
};

// 18695 out: leave a guild.
struct PLeaveGuildReq : sox::Message<PLeaveGuildReq> {
    uint32_t sid = 0;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::U32>("sid", &PLeaveGuildReq::sid)); }
};

// 18695 back.
struct PLeaveGuildRes : sox::Message<PLeaveGuildRes> {
    uint32_t value = 0;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::U32>("value", &PLeaveGuildRes::value)); }
};

// 19975 out: settle in a guild; the sid comes first on the wire.
struct PSettleGuildReq : sox::Message<PSettleGuildReq> {
    uint32_t sid = 0;
    uint32_t value = 0;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("sid", &PSettleGuildReq::sid),
                               sox::field<sox::U32>("value", &PSettleGuildReq::value));
    }
};

// 19975 back.
struct PSettleGuildRes : sox::Message<PSettleGuildRes> {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;  // two bytes on the wire
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("value1", &PSettleGuildRes::value1),
                               sox::field<sox::U32>("value2", &PSettleGuildRes::value2),
                               sox::field<sox::U16>("value3", &PSettleGuildRes::value3));
    }
};

// 62727: asks for the leave list; the text is always sent empty.
struct PSyncLeaveListReq : sox::Message<PSyncLeaveListReq> {
    std::string text;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::Str>("text", &PSyncLeaveListReq::text)); }
};

// 62983: the guilds the user has left.
struct PSyncLeaveListRes : sox::Message<PSyncLeaveListRes> {
    uint32_t uid = 0;
    std::vector<PLeaveItem> list;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("uid", &PSyncLeaveListRes::uid),
                               sox::field<sox::Vec<sox::Msg>>("list", &PSyncLeaveListRes::list));
    }
};
