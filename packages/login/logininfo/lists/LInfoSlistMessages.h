#pragma once

// Messages of the favourite list, the guild list sync and session information.

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"
#include "sox/PropSet.h"

// One favourite channel.
struct PSListItem : sox::Message<PSListItem> {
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
    std::string remark;
    uint32_t collectedType = 0;

    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("sid", &PSListItem::sid),
                               sox::field<sox::U32>("asid", &PSListItem::asid),
                               sox::field<sox::U32>("pid", &PSListItem::pid),
                               sox::field<sox::U32>("users", &PSListItem::users),
                               sox::field<sox::Str>("name", &PSListItem::name),
                               sox::field<sox::U32>("owner", &PSListItem::owner),
                               sox::field<sox::U8>("type", &PSListItem::type),
                               sox::field<sox::Bool>("limit", &PSListItem::limit),
                               sox::field<sox::Bool>("isPublic", &PSListItem::isPublic),
                               sox::field<sox::U32>("logoIndex", &PSListItem::logoIndex),
                               sox::field<sox::Str>("custLogoUrl", &PSListItem::custLogoUrl),
                               sox::field<sox::Str>("remark", &PSListItem::remark),
                               sox::field<sox::U32>("collectedType", &PSListItem::collectedType));
    }
};

// One guild of the user, with the user's role in it.
struct PGuildItem : sox::Message<PGuildItem> {
    uint32_t sid = 0;
    uint32_t asid = 0;
    uint32_t pid = 0;
    uint32_t users = 0;
    std::string name;
    uint32_t owner = 0;
    uint32_t type = 0;  // one byte on the wire
    bool limit = false;
    bool isPublic = false;
    bool settle = false;
    uint32_t sex = 0;  // one byte on the wire
    uint32_t logoIndex = 0;
    std::string custLogoUrl;
    uint32_t roler = 0;  // two bytes on the wire

    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("sid", &PGuildItem::sid),
                               sox::field<sox::U32>("asid", &PGuildItem::asid),
                               sox::field<sox::U32>("pid", &PGuildItem::pid),
                               sox::field<sox::U32>("users", &PGuildItem::users),
                               sox::field<sox::Str>("name", &PGuildItem::name),
                               sox::field<sox::U32>("owner", &PGuildItem::owner),
                               sox::field<sox::U8>("type", &PGuildItem::type),
                               sox::field<sox::Bool>("limit", &PGuildItem::limit),
                               sox::field<sox::Bool>("isPublic", &PGuildItem::isPublic),
                               sox::field<sox::Bool>("settle", &PGuildItem::settle),
                               sox::field<sox::U8>("sex", &PGuildItem::sex),
                               sox::field<sox::U32>("logoIndex", &PGuildItem::logoIndex),
                               sox::field<sox::Str>("custLogoUrl", &PGuildItem::custLogoUrl),
                               sox::field<sox::U16>("roler", &PGuildItem::roler));
    }
};

// 4870: the favourite list.
struct PSyncSListRes : sox::Message<PSyncSListRes> {
    std::vector<PSListItem> list;
    uint32_t trailer = 0;  // decoded, not used
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Vec<sox::Msg>>("list", &PSyncSListRes::list),
                               sox::field<sox::U32>("trailer", &PSyncSListRes::trailer));
    }
};

// 2311: asks for the guild list of the own uid.
struct PSyncMListReq : sox::Message<PSyncMListReq> {
    uint32_t uid = 0;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::U32>("uid", &PSyncMListReq::uid)); }
};

// 2567: the guild list.
struct PSyncMListRes : sox::Message<PSyncMListRes> {
    uint32_t value1 = 0;  // decoded, not used
    uint32_t value2 = 0;  // decoded, not used
    std::vector<PGuildItem> list;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("value1", &PSyncMListRes::value1),
                               sox::field<sox::U32>("value2", &PSyncMListRes::value2),
                               sox::field<sox::Vec<sox::Msg>>("list", &PSyncMListRes::list));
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
        return std::make_tuple(sox::field<sox::U32>("sid", &PAddSess::sid),
                               sox::field<sox::U32>("asid", &PAddSess::asid),
                               sox::field<sox::U32>("pid", &PAddSess::pid),
                               sox::field<sox::Str>("name", &PAddSess::name),
                               sox::field<sox::U32>("owner", &PAddSess::owner),
                               sox::field<sox::Bool>("limit", &PAddSess::limit),
                               sox::field<sox::U32>("collectedType", &PAddSess::collectedType));
    }
};

// 1286 both ways: one favourite removed.
struct PRemoveSess : sox::Message<PRemoveSess> {
    uint32_t sid = 0;
    uint32_t value = 0;  // 1000000000 in the request
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("sid", &PRemoveSess::sid),
                               sox::field<sox::U32>("value", &PRemoveSess::value));
    }
};

// 4102 out, 4358 back: a favourite's remark name. In the answer a non-zero
// first value means the change was not made.
struct PRemarkSListSidName : sox::Message<PRemarkSListSidName> {
    uint32_t first = 0;
    uint32_t sid = 0;
    std::string remark;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("first", &PRemarkSListSidName::first),
                               sox::field<sox::U32>("sid", &PRemarkSListSidName::sid),
                               sox::field<sox::Str>("remark", &PRemarkSListSidName::remark));
    }
};

// 18183: asks for a channel's session information (answered with a PropSet).
struct PSessionInfoReq : sox::Message<PSessionInfoReq> {
    uint32_t sid = 0;
    static constexpr auto fields() { return std::make_tuple(sox::field<sox::U32>("sid", &PSessionInfoReq::sid)); }
};
