#pragma once

// Messages of the favourite list, the guild list sync and session information.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/LInfoListAnswer.h"
#include "sox/Fields.h"
#include "sox/PropSet.h"

// The fields that a favourite and a guild entry share: the channel's own
// facts. On the wire they travel in two runs, the head first and the logo
// later (a guild entry has its own fields between them); each entry declares
// where.
struct PChannelFields {
    PChannelFields() {}  // a list entry's part: made without being cleared first
    uint32_t sid = 0;
    uint32_t asid = 0;
    uint32_t pid = 0;
    uint32_t users = 0;
    std::string name;
    uint32_t owner = 0;
    uint32_t type = 0;  // one byte on the wire
    bool limit = false;
    bool isPublic = false;
    uint32_t logoIndex = 0;
    std::string custLogoUrl;

    // The head: sid to isPublic, at the start of an entry.
    static constexpr auto headFields() {
        return std::make_tuple(
            SOX_FIELD_IN(PChannelFields, sid, sox::U32), SOX_FIELD_IN(PChannelFields, asid, sox::U32),
            SOX_FIELD_IN(PChannelFields, pid, sox::U32), SOX_FIELD_IN(PChannelFields, users, sox::U32),
            SOX_FIELD_IN(PChannelFields, name, sox::Str), SOX_FIELD_IN(PChannelFields, owner, sox::U32),
            SOX_FIELD_IN(PChannelFields, type, sox::U8), SOX_FIELD_IN(PChannelFields, limit, sox::Bool),
            SOX_FIELD_IN(PChannelFields, isPublic, sox::Bool));
    }
    // The logo: its index, then its custom address.
    static constexpr auto logoFields() {
        return std::make_tuple(SOX_FIELD_IN(PChannelFields, logoIndex, sox::U32),
                               SOX_FIELD_IN(PChannelFields, custLogoUrl, sox::Str));
    }
};

// One favourite channel.
struct PSListItem : sox::Message<PSListItem>, PChannelFields {
    PSListItem() {}  // a list entry: made without being cleared first (sox::Vec)
    std::string remark;
    uint32_t collectedType = 0;

    static constexpr auto fields() {
        // Joined at compile time: the walks take the list as a constant.
        constexpr auto list =
            std::tuple_cat(headFields(), logoFields(),
                           std::make_tuple(SOX_FIELD(remark, sox::Str), SOX_FIELD(collectedType, sox::U32)));
        return list;
    }
};

// One guild of the user, with the user's role in it.
struct PGuildItem : sox::Message<PGuildItem>, PChannelFields {
    PGuildItem() {}  // a list entry: made without being cleared first (sox::Vec)
    bool settle = false;
    uint32_t sex = 0;    // one byte on the wire
    uint32_t roler = 0;  // two bytes on the wire

    static constexpr auto fields() {
        // Joined at compile time: the walks take the list as a constant.
        constexpr auto list =
            std::tuple_cat(headFields(), std::make_tuple(SOX_FIELD(settle, sox::Bool), SOX_FIELD(sex, sox::U8)),
                           logoFields(), std::make_tuple(SOX_FIELD(roler, sox::U16)));
        return list;
    }
};

// 4870: the favourite list.
struct PSyncSListRes : sox::Message<PSyncSListRes> {
    std::vector<PSListItem> list;
    uint32_t trailer = 0;  // decoded, not used
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(list, sox::Vec<sox::Msg>), SOX_FIELD(trailer, sox::U32));
    }
};

// The favourite-list answer read in place, as the store takes it: its
// entries go from the body's bytes into tblLoginSList.
using PSyncSListView = LInfoListAnswer<PSyncSListRes, PSListItem, &PSListItem::sid>;

// 2311: asks for the guild list of the own uid.
struct PSyncMListReq : sox::Message<PSyncMListReq> {
    uint32_t uid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(uid, sox::U32)); }
};

// 2567: the guild list.
struct PSyncMListRes : sox::Message<PSyncMListRes> {
    uint32_t value1 = 0;  // decoded, not used
    uint32_t value2 = 0;  // decoded, not used
    std::vector<PGuildItem> list;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32), SOX_FIELD(value2, sox::U32),
                               SOX_FIELD(list, sox::Vec<sox::Msg>));
    }
};

// 5126 both ways: one favourite added.
struct PAddSess : sox::Message<PAddSess> {
    uint32_t sid = 0;
    uint32_t asid = 0;
    uint32_t pid = 0;
    std::string name;
    uint32_t owner = 0;
    bool limit = false;
    uint32_t collectedType = 0;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(asid, sox::U32), SOX_FIELD(pid, sox::U32),
                               SOX_FIELD(name, sox::Str), SOX_FIELD(owner, sox::U32), SOX_FIELD(limit, sox::Bool),
                               SOX_FIELD(collectedType, sox::U32));
    }
};

// 1286 both ways: one favourite removed.
struct PRemoveSess : sox::Message<PRemoveSess> {
    uint32_t sid = 0;
    uint32_t value = 0;  // 1000000000 in the request
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(value, sox::U32)); }
};

// 4102 out, 4358 back: a favourite's remark name. In the answer a non-zero
// first value means the change was not made.
struct PRemarkSListSidName : sox::Message<PRemarkSListSidName> {
    uint32_t first = 0;
    uint32_t sid = 0;
    std::string remark;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32), SOX_FIELD(sid, sox::U32), SOX_FIELD(remark, sox::Str));
    }
};

// 18183: asks for a channel's session information (answered with a PropSet).
struct PSessionInfoReq : sox::Message<PSessionInfoReq> {
    uint32_t sid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(sid, sox::U32)); }
};
