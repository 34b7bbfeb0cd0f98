#pragma once

// Messages of the quick list.

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"

// One quick-list entry; also the add and remove requests and confirmations.
struct PQListItem : sox::Message<PQListItem> {
    uint32_t asid = 0;
    uint32_t sid = 0;
    uint32_t tid = 0;
    std::string name;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("asid", &PQListItem::asid),
                               sox::field<sox::U32>("sid", &PQListItem::sid),
                               sox::field<sox::U32>("tid", &PQListItem::tid),
                               sox::field<sox::Str>("name", &PQListItem::name));
    }
};

// 2310: the quick list.
struct PSyncQListRes : sox::Message<PSyncQListRes> {
    std::vector<PQListItem> list;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Vec<sox::Msg>>("list", &PSyncQListRes::list));
    }
};
