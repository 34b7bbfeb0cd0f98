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
