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
    SOX_ABOUT(PGetAndCheckUInfoReq, "Asks the user-info service for the own profile, with the credential.")
    uint32_t ver = 0;
    uint32_t uid = 0;
    std::string passwd;
    std::string extra;

    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(ver, sox::U32).doc("The version of the profile the module holds (0: none)."),
            SOX_FIELD(uid, sox::U32).doc("The own uid."),
            SOX_FIELD_FLAGS(passwd, sox::kSecret, sox::Str32).doc("The credential of the account; never shown."),
            SOX_FIELD(extra, sox::Str32).doc("Extra login data, passed through unchanged."));
    }
    std::ostream& trace(std::ostream& os) const override { return os << "ver = " << ver; }
};

// 2051 and 515, the answers that event 91000 carries whole, are public:
// logininfo/LInfoUInfoAnswers.h.

// One open guild application; every field travels as a varstr.
struct ApplyItem : sox::Message<ApplyItem> {
    SOX_ABOUT(ApplyItem, "One open guild application; every field travels as a text.")
    ApplyItem() {}     // a list entry: made without being cleared first (sox::Vec)
    std::string sid;   // channel id as decimal text
    std::string asid;  // the channel's asid as decimal text
    std::string name;
    std::string reason;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(sid, sox::Str).doc("The channel's id, as decimal text."),
                               SOX_FIELD(asid, sox::Str).doc("The channel's short id, as decimal text."),
                               SOX_FIELD(name, sox::Str).doc("The channel's name."),
                               SOX_FIELD(reason, sox::Str).doc("The reason the user gave."));
    }
};

// 76803: the open applications.
struct PApplyListRes : sox::Message<PApplyListRes> {
    SOX_ABOUT(PApplyListRes, "The user's open guild applications.")
    std::vector<ApplyItem> items;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(items, sox::Vec<sox::Msg>).doc("The open applications, one entry each."));
    }
};

// 102417: the answer to an application with an invitation code.
struct PInviteCodeApplyRes : sox::Message<PInviteCodeApplyRes> {
    SOX_ABOUT(PInviteCodeApplyRes, "The answer to an application made with an invitation code.")
    uint32_t first = 0;
    uint32_t second = 0;
    uint16_t code = 0;
    std::string text;

    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32).doc("The channel's id."),
                               SOX_FIELD(second, sox::U32).doc("The channel's short id."),
                               SOX_FIELD(code, sox::U16).doc("The result: 0 accepted, else the service's error code."),
                               SOX_FIELD(text, sox::Str).doc("The service's text about the result."));
    }
};

// 78595: a notice from the user-info service, forwarded unchanged.
struct PServerNotice : sox::Message<PServerNotice> {
    SOX_ABOUT(PServerNotice, "A notice from the user-info service, forwarded to the user interface unchanged.")
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    std::string text1;
    uint32_t value3 = 0;
    std::string text2;
    uint32_t value4 = 0;
    uint8_t flag = 0;  // true only when the byte is exactly 1

    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(value1, sox::U32).doc("The notice's first number."),
            SOX_FIELD(value2, sox::U32).doc("The notice's second number."),
            SOX_FIELD(text1, sox::Str).doc("The notice's first text."),
            SOX_FIELD(value3, sox::U32).doc("The notice's third number."),
            SOX_FIELD(text2, sox::Str).doc("The notice's second text."),
            SOX_FIELD(value4, sox::U32).doc("The notice's fourth number."),
            SOX_FIELD(flag, sox::U8).doc("A flag that counts as set only when the byte is exactly 1."));
    }
};
