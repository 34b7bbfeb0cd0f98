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
            SOX_FIELD_IN(PChannelFields, sid, sox::U32).doc("The channel's id."),
            SOX_FIELD_IN(PChannelFields, asid, sox::U32).doc("The channel's short id (the number users type)."),
            SOX_FIELD_IN(PChannelFields, pid, sox::U32)
                .doc("The id of the channel's parent channel (0 for a top-level one)."),
            SOX_FIELD_IN(PChannelFields, users, sox::U32).doc("How many users are in the channel now."),
            SOX_FIELD_IN(PChannelFields, name, sox::Str).doc("The channel's name."),
            SOX_FIELD_IN(PChannelFields, owner, sox::U32).doc("The uid of the channel's owner."),
            SOX_FIELD_IN(PChannelFields, type, sox::U8).doc("The channel's kind, as the service codes it (one byte)."),
            SOX_FIELD_IN(PChannelFields, limit, sox::Bool).doc("Whether the channel is closed to visitors."),
            SOX_FIELD_IN(PChannelFields, isPublic, sox::Bool).doc("Whether the channel is public."));
    }
    // The logo: its index, then its custom address.
    static constexpr auto logoFields() {
        return std::make_tuple(
            SOX_FIELD_IN(PChannelFields, logoIndex, sox::U32).doc("Which of the built-in logos the channel shows."),
            SOX_FIELD_IN(PChannelFields, custLogoUrl, sox::Str)
                .doc("The address of the channel's own logo (empty: the built-in one)."));
    }
};

// One favourite channel.
struct PSListItem : sox::Message<PSListItem>, PChannelFields {
    SOX_ABOUT(PSListItem,
              "One favourite channel: the channel's facts, then the user's remark and how it was collected.")
    PSListItem() {}  // a list entry: made without being cleared first (sox::Vec)
    std::string remark;
    uint32_t collectedType = 0;

    static constexpr auto fields() {
        // Joined at compile time: the walks take the list as a constant.
        constexpr auto list = std::tuple_cat(
            headFields(), logoFields(),
            std::make_tuple(
                SOX_FIELD(remark, sox::Str).doc("The user's own name for the channel (empty: none)."),
                SOX_FIELD(collectedType, sox::U32)
                    .doc("How the favourite was collected, as the user interface coded it when adding it.")));
        return list;
    }
};

// One guild of the user, with the user's role in it.
struct PGuildItem : sox::Message<PGuildItem>, PChannelFields {
    SOX_ABOUT(PGuildItem, "One guild of the user: the channel's facts and the user's place in it.")
    PGuildItem() {}  // a list entry: made without being cleared first (sox::Vec)
    bool settle = false;
    uint32_t sex = 0;    // one byte on the wire
    uint32_t roler = 0;  // two bytes on the wire

    static constexpr auto fields() {
        // Joined at compile time: the walks take the list as a constant.
        constexpr auto list = std::tuple_cat(
            headFields(),
            std::make_tuple(SOX_FIELD(settle, sox::Bool).doc("Whether this is the guild the user settled in."),
                            SOX_FIELD(sex, sox::U8).doc("The user's sex as the guild shows it (one byte).")),
            logoFields(),
            std::make_tuple(
                SOX_FIELD(roler, sox::U16).doc("The user's role in the guild, as the service codes it (two bytes).")));
        return list;
    }
};

// 4870: the favourite list.
struct PSyncSListRes : sox::Message<PSyncSListRes> {
    SOX_ABOUT(PSyncSListRes, "The favourite list, whole.")
    std::vector<PSListItem> list;
    uint32_t trailer = 0;  // decoded, not used
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(list, sox::Vec<sox::Msg>).doc("The favourites, one entry each."),
                               SOX_FIELD(trailer, sox::U32).doc("A number after the list, read and not used."));
    }
};

// The favourite-list answer read in place, as the store takes it: its
// entries go from the body's bytes into tblLoginSList.
using PSyncSListView = LInfoListAnswer<PSyncSListRes, PSListItem, &PSListItem::sid>;

// 2311: asks for the guild list of the own uid.
struct PSyncMListReq : sox::Message<PSyncMListReq> {
    SOX_ABOUT(PSyncMListReq, "Asks for the guild list of the own uid.")
    uint32_t uid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(uid, sox::U32).doc("The own uid.")); }
};

// 2567: the guild list.
struct PSyncMListRes : sox::Message<PSyncMListRes> {
    SOX_ABOUT(PSyncMListRes, "The guild list, whole.")
    uint32_t value1 = 0;  // decoded, not used
    uint32_t value2 = 0;  // decoded, not used
    std::vector<PGuildItem> list;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32).doc("A number before the list, read and not used."),
                               SOX_FIELD(value2, sox::U32).doc("A second number before the list, read and not used."),
                               SOX_FIELD(list, sox::Vec<sox::Msg>).doc("The guilds, one entry each."));
    }
};

// 5126 both ways: one favourite added.
struct PAddSess : sox::Message<PAddSess> {
    SOX_ABOUT(PAddSess, "One favourite added: the request names the channel, the answer confirms it.")
    uint32_t sid = 0;
    uint32_t asid = 0;
    uint32_t pid = 0;
    std::string name;
    uint32_t owner = 0;
    bool limit = false;
    uint32_t collectedType = 0;

    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(sid, sox::U32).doc("The channel's id."), SOX_FIELD(asid, sox::U32).doc("The channel's short id."),
            SOX_FIELD(pid, sox::U32).doc("The id of the channel's parent channel."),
            SOX_FIELD(name, sox::Str).doc("The channel's name."),
            SOX_FIELD(owner, sox::U32).doc("The uid of the channel's owner."),
            SOX_FIELD(limit, sox::Bool).doc("Whether the channel is closed to visitors."),
            SOX_FIELD(collectedType, sox::U32).doc("How the favourite was collected, as the user interface codes it."));
    }
};

// 1286 both ways: one favourite removed.
struct PRemoveSess : sox::Message<PRemoveSess> {
    SOX_ABOUT(PRemoveSess, "One favourite removed: the request names the channel, the answer confirms it.")
    uint32_t sid = 0;
    uint32_t value = 0;  // 1000000000 in the request
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(sid, sox::U32).doc("The channel's id."),
                               SOX_FIELD(value, sox::U32).doc("1000000000 in the request; echoed back in the answer."));
    }
};

// 4102 out, 4358 back: a favourite's remark name. In the answer a non-zero
// first value means the change was not made.
struct PRemarkSListSidName : sox::Message<PRemarkSListSidName> {
    SOX_ABOUT(PRemarkSListSidName,
              "A favourite's remark name: the request sets it, the answer tells whether it was set.")
    uint32_t first = 0;
    uint32_t sid = 0;
    std::string remark;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32)
                                   .doc("In the request the number the user interface gave; in the answer 0 when the "
                                        "remark was set, else it was not."),
                               SOX_FIELD(sid, sox::U32).doc("The channel's id."),
                               SOX_FIELD(remark, sox::Str).doc("The new remark name."));
    }
};

// 18183: asks for a channel's session information (answered with a PropSet).
struct PSessionInfoReq : sox::Message<PSessionInfoReq> {
    SOX_ABOUT(PSessionInfoReq, "Asks for a channel's session information, which comes back as a property set.")
    uint32_t sid = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(sid, sox::U32).doc("The channel's id.")); }
};
