#pragma once

// Messages of the own profile and of the guild applications.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "logininfo/LInfoUInfoAnswers.h"
#include "sox/Fields.h"
#include "sox/PropSet.h"

// 1795: asks for the own profile. The credential is never shown by a dump.
struct PGetAndCheckUInfoReq : sox::Message<PGetAndCheckUInfoReq> {
    uint32_t ver = 0;
    uint32_t uid = 0;
    std::string passwd;
    std::string extra;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(ver, sox::U32), SOX_FIELD(uid, sox::U32),
                               SOX_FIELD_FLAGS(passwd, sox::kSecret, sox::Str32), SOX_FIELD(extra, sox::Str32));
    }
    std::ostream& trace(std::ostream& os) const override { return os << "ver = " << ver; }
};

// 2051 and 515, the answers that event 91000 carries whole, are public:
// logininfo/LInfoUInfoAnswers.h.

// One open guild application; every field travels as a varstr.
struct ApplyItem : sox::Message<ApplyItem> {
    ApplyItem() {}     // a list entry: made without being cleared first (sox::Vec)
    std::string sid;   // channel id as decimal text
    std::string asid;  // the channel's asid as decimal text
    std::string name;
    std::string reason;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(sid, sox::Str), SOX_FIELD(asid, sox::Str), SOX_FIELD(name, sox::Str),
                               SOX_FIELD(reason, sox::Str));
    }
};

// 76803: the open applications.
struct PApplyListRes : sox::Message<PApplyListRes> {
    std::vector<ApplyItem> items;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(items, sox::Vec<sox::Msg>)); }
};

// 102417: the answer to an application with an invitation code.
struct PInviteCodeApplyRes : sox::Message<PInviteCodeApplyRes> {
    uint32_t first = 0;
    uint32_t second = 0;
    uint16_t code = 0;
    std::string text;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32), SOX_FIELD(second, sox::U32), SOX_FIELD(code, sox::U16),
                               SOX_FIELD(text, sox::Str));
    }
};

// 78595: a notice from the user-info service, forwarded unchanged.
struct PServerNotice : sox::Message<PServerNotice> {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    std::string text1;
    uint32_t value3 = 0;
    std::string text2;
    uint32_t value4 = 0;
    uint8_t flag = 0;  // true only when the byte is exactly 1

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32), SOX_FIELD(value2, sox::U32), SOX_FIELD(text1, sox::Str),
                               SOX_FIELD(value3, sox::U32), SOX_FIELD(text2, sox::Str), SOX_FIELD(value4, sox::U32),
                               SOX_FIELD(flag, sox::U8));
    }
};
