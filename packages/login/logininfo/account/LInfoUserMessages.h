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
        return std::make_tuple(sox::field<sox::U32>("ver", &PGetAndCheckUInfoReq::ver),
                               sox::field<sox::U32>("uid", &PGetAndCheckUInfoReq::uid),
                               sox::field<sox::Str32>("passwd", &PGetAndCheckUInfoReq::passwd, sox::kSecret),
                               sox::field<sox::Str32>("extra", &PGetAndCheckUInfoReq::extra));
    }
    std::ostream& trace(std::ostream& os) const override { return os << "ver = " << ver; }
};

// 2051 and 515, the answers that event 91000 carries whole, are public:
// logininfo/LInfoUInfoAnswers.h.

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

// 76803: the open applications.
struct PApplyListRes : sox::Message<PApplyListRes> {
    std::vector<ApplyItem> items;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Vec<sox::Msg>>("items", &PApplyListRes::items));
    }
};

// 102417: the answer to an application with an invitation code.
struct PInviteCodeApplyRes : sox::Message<PInviteCodeApplyRes> {
    uint32_t first = 0;
    uint32_t second = 0;
    uint16_t code = 0;
    std::string text;

    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("first", &PInviteCodeApplyRes::first),
                               sox::field<sox::U32>("second", &PInviteCodeApplyRes::second),
                               sox::field<sox::U16>("code", &PInviteCodeApplyRes::code),
                               sox::field<sox::Str>("text", &PInviteCodeApplyRes::text));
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
        return std::make_tuple(sox::field<sox::U32>("value1", &PServerNotice::value1),
                               sox::field<sox::U32>("value2", &PServerNotice::value2),
                               sox::field<sox::Str>("text1", &PServerNotice::text1),
                               sox::field<sox::U32>("value3", &PServerNotice::value3),
                               sox::field<sox::Str>("text2", &PServerNotice::text2),
                               sox::field<sox::U32>("value4", &PServerNotice::value4),
                               sox::field<sox::U8>("flag", &PServerNotice::flag));
    }
};
