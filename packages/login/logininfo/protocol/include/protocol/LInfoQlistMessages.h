#pragma once

// Messages of the quick list.

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"

// One quick-list entry; also the add and remove requests and confirmations.
struct PQListItem : sox::Message<PQListItem> {
    SOX_ABOUT(PQListItem, "One quick-list entry; also the add and remove requests and their confirmations.")
    PQListItem() {}  // a list entry: made without being cleared first (sox::Vec)
    uint32_t asid = 0;
    uint32_t sid = 0;
    uint32_t tid = 0;
    std::string name;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(asid, sox::U32).doc("The channel's short id."), SOX_FIELD(sid, sox::U32).doc("The channel's id."),
            SOX_FIELD(tid, sox::U32).doc("The id of the sub-channel within it (0: the channel itself)."),
            SOX_FIELD(name, sox::Str).doc("The entry's name."));
    }
};

// 2310: the quick list.
struct PSyncQListRes : sox::Message<PSyncQListRes> {
    SOX_ABOUT(PSyncQListRes, "The quick list, whole.")
    std::vector<PQListItem> list;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(list, sox::Vec<sox::Msg>).doc("The quick-list entries, one each."));
    }
};
