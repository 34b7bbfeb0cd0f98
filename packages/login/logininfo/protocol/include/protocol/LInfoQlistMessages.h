#pragma once

// Messages of the quick list.

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"

// One quick-list entry; also the add and remove requests and confirmations.
struct PQListItem : sox::Message<PQListItem> {
    PQListItem() {}  // a list entry: made without being cleared first (sox::Vec)
    uint32_t asid = 0;
    uint32_t sid = 0;
    uint32_t tid = 0;
    std::string name;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(asid, sox::U32), SOX_FIELD(sid, sox::U32), SOX_FIELD(tid, sox::U32),
                               SOX_FIELD(name, sox::Str));
    }
};

// 2310: the quick list.
struct PSyncQListRes : sox::Message<PSyncQListRes> {
    std::vector<PQListItem> list;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(list, sox::Vec<sox::Msg>)); }
};
