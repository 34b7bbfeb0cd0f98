#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sox/Fields.h"

// One open guild application; every field travels as a varstr.
struct ApplyItem : sox::Message<ApplyItem> {
    std::string sid;   // channel id as decimal text
    std::string asid;  // the channel's asid as decimal text
    std::string name;
    std::string reason;

    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Str>("sid", &ApplyItem::sid),
                               sox::field<sox::Str>("asid", &ApplyItem::asid),
                               sox::field<sox::Str>("name", &ApplyItem::name),
                               sox::field<sox::Str>("reason", &ApplyItem::reason));
    }
};
