#pragma once

// Messages of the miscellaneous account services: online status and client
// control, roaming configuration, components and templates, and the account
// services (air tickets, beginner check, safety level, codes, version
// information, data pushes). Texts are byte strings passed through unchanged.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sox/CompressedSection.h"
#include "sox/Fields.h"
#include "protocol/LInfoCommonMessages.h"

// ---- online status and client control --------------------------------------

// 46358: which of the account's clients are online. The uid is the own uid
// in the low 32 bits.
struct PGetOnlineSt : sox::Message<PGetOnlineSt> {
    uint64_t uid = 0;
    std::string text;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(uid, sox::U64), SOX_FIELD(text, sox::Str)); }
};

// 46614.
struct PGetOnlineStRes : sox::Message<PGetOnlineStRes> {
    std::vector<std::string> texts;
    std::vector<uint32_t> numbers;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(texts, sox::Vec<sox::Str>), SOX_FIELD(numbers, sox::Vec<sox::U32>));
    }
};

// 14184: one of the account's clients changed state. The last three fields
// are each present only when bytes remain after the one before.
struct POnlineStatusNotify : sox::Message<POnlineStatusNotify> {
    uint8_t state = 0;
    uint8_t platform = 0;
    uint8_t client = 0;
    uint8_t appId = 0;
    std::string appDescription;
    std::string clientFrom;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(state, sox::U8), SOX_FIELD(platform, sox::U8), SOX_FIELD(client, sox::U8),
                               SOX_FIELD_FLAGS(appId, sox::kOptional, sox::U8),
                               SOX_FIELD_FLAGS(appDescription, sox::kOptional, sox::Str32),
                               SOX_FIELD_FLAGS(clientFrom, sox::kOptional, sox::Str));
    }
};

// 46870: kick one of the account's clients.
struct PKickSomeClient : sox::Message<PKickSomeClient> {
    uint64_t uid = 0;
    std::string first;
    std::string second;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U64), SOX_FIELD(first, sox::Str), SOX_FIELD(second, sox::Str));
    }
};

// 768210: a packet of the open link towards the user interface, which gets
// it packed again.
struct PXjopenLinkdDown : sox::Message<PXjopenLinkdDown> {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t ruri = 0;
    std::string body;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32), SOX_FIELD(value2, sox::U32), SOX_FIELD(ruri, sox::U32),
                               SOX_FIELD(body, sox::Str32), SOX_FIELD(text, sox::Str));
    }
};

// ---- roaming configuration ---------------------------------------------------

// 784 out (own uid, item number, text) and 528 back.
struct PRoamingData : sox::Message<PRoamingData> {
    uint32_t first = 0;
    uint32_t second = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32), SOX_FIELD(second, sox::U32), SOX_FIELD(text, sox::Str));
    }
};

// 1040.
struct PSetRoamingDataRes : sox::Message<PSetRoamingDataRes> {
    uint32_t first = 0;
    uint32_t second = 0;
    bool flag = false;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32), SOX_FIELD(second, sox::U32), SOX_FIELD(flag, sox::Bool));
    }
};

// 1296: the own uid stands between the two numbers of the request.
struct PSetRoamConfig2 : sox::Message<PSetRoamConfig2> {
    uint32_t first = 0;
    uint32_t uid = 0;
    uint32_t second = 0;
    uint64_t value = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32), SOX_FIELD(uid, sox::U32), SOX_FIELD(second, sox::U32),
                               SOX_FIELD(value, sox::U64), SOX_FIELD(text, sox::Str));
    }
};

// 1552.
struct PSetRoamingDataRes2 : sox::Message<PSetRoamingDataRes2> {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint32_t value4 = 0;
    uint32_t value5 = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32), SOX_FIELD(value2, sox::U32), SOX_FIELD(value3, sox::U32),
                               SOX_FIELD(value4, sox::U32), SOX_FIELD(value5, sox::U32));
    }
};

// ---- components and templates --------------------------------------------------

// 426: component information for the listed items.
struct PGetComponentInfo : sox::Message<PGetComponentInfo> {
    uint8_t kind = 0;  // always 1
    uint32_t uid = 0;
    uint32_t zero = 0;
    uint16_t value106 = 0;  // low 16 bits of session property 106
    uint32_t wanIp = 0;
    std::string empty;
    std::vector<PUint32String> items;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(kind, sox::U8), SOX_FIELD(uid, sox::U32), SOX_FIELD(zero, sox::U32),
                               SOX_FIELD(value106, sox::U16), SOX_FIELD(wanIp, sox::U32), SOX_FIELD(empty, sox::Str),
                               SOX_FIELD(items, sox::Vec<sox::Msg>));
    }
};

// The inflated fields of 1962; the text may exceed 65535 bytes.
struct PZipComponentInfoBig : sox::Message<PZipComponentInfoBig> {
    uint8_t first = 0;
    uint32_t second = 0;
    std::string text;
    std::vector<uint32_t> values;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U8), SOX_FIELD(second, sox::U32), SOX_FIELD(text, sox::Str32),
                               SOX_FIELD(values, sox::Vec<sox::U32>));
    }
};

// 1962.
using PGetZipComponentInfoBigRes = sox::CompressedSection<PZipComponentInfoBig>;

// 937: template information.
struct PGetTemplateInfo : sox::Message<PGetTemplateInfo> {
    uint16_t kind = 0;  // always 2
    uint32_t uid = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t third = 0;
    uint16_t value106 = 0;
    std::string text;
    std::string empty;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(kind, sox::U16), SOX_FIELD(uid, sox::U32), SOX_FIELD(first, sox::U32),
                               SOX_FIELD(second, sox::U32), SOX_FIELD(third, sox::U32), SOX_FIELD(value106, sox::U16),
                               SOX_FIELD(text, sox::Str), SOX_FIELD(empty, sox::Str));
    }
};

// The inflated fields of 1449.
struct PTemplateInfo : sox::Message<PTemplateInfo> {
    uint8_t first = 0;
    uint32_t second = 0;
    std::string text1;
    std::string text2;
    uint32_t last = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U8), SOX_FIELD(second, sox::U32), SOX_FIELD(text1, sox::Str),
                               SOX_FIELD(text2, sox::Str), SOX_FIELD(last, sox::U32));
    }
};

// 1449.
using PGetTemplateInfoRes = sox::CompressedSection<PTemplateInfo>;

// 427 (the third number as uint16) and 939 (as uint8). The fourth number of
// the request is sent before value106, the third after it.
template <class D, class ThirdWire>
struct PComponentDownloadOf : sox::Message<D> {
    uint16_t kind = 0;  // always 0
    uint32_t uid = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t fourth = 0;
    uint16_t value106 = 0;
    uint16_t third = 0;
    std::string empty;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD_IN(PComponentDownloadOf, kind, sox::U16), SOX_FIELD_IN(PComponentDownloadOf, uid, sox::U32),
            SOX_FIELD_IN(PComponentDownloadOf, first, sox::U32), SOX_FIELD_IN(PComponentDownloadOf, second, sox::U32),
            SOX_FIELD_IN(PComponentDownloadOf, fourth, sox::U32),
            SOX_FIELD_IN(PComponentDownloadOf, value106, sox::U16),
            SOX_FIELD_IN(PComponentDownloadOf, third, ThirdWire), SOX_FIELD_IN(PComponentDownloadOf, empty, sox::Str));
    }
};
struct PComponentDownload : PComponentDownloadOf<PComponentDownload, sox::U16> {};
struct PComponentDownload2 : PComponentDownloadOf<PComponentDownload2, sox::U8> {};

// 683.
struct PComponentDownloadRes : sox::Message<PComponentDownloadRes> {
    uint8_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint32_t value4 = 0;
    uint32_t value5 = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U8), SOX_FIELD(value2, sox::U32), SOX_FIELD(value3, sox::U32),
                               SOX_FIELD(value4, sox::U32), SOX_FIELD(value5, sox::U32));
    }
};

// ---- account services ------------------------------------------------------------

// 632.
struct PAirTicketGetSidRes : sox::Message<PAirTicketGetSidRes> {
    uint16_t result = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(result, sox::U16), SOX_FIELD(first, sox::U32), SOX_FIELD(second, sox::U32));
    }
};

// 888.
struct PAirTicketBatchGetSid : sox::Message<PAirTicketBatchGetSid> {
    std::vector<uint32_t> values;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(values, sox::Vec<sox::U32>)); }
};

// 1144: of two pairs with the same key, the first one stays.
struct PAirTicketBatchGetSidRes : sox::Message<PAirTicketBatchGetSidRes> {
    uint16_t result = 0;
    std::map<uint32_t, uint32_t> sids;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(result, sox::U16),
                               SOX_FIELD(sids, sox::Map<sox::U32, sox::U32, sox::Repeat::FirstWins>));
    }
};

// 1394.
struct PGetQuerySafetyLevelRes : sox::Message<PGetQuerySafetyLevelRes> {
    uint16_t resCode = 0;
    uint32_t value = 0;
    uint16_t value2 = 0;
    std::string text1;
    std::string text2;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(resCode, sox::U16), SOX_FIELD(value, sox::U32), SOX_FIELD(value2, sox::U16),
                               SOX_FIELD(text1, sox::Str), SOX_FIELD(text2, sox::Str));
    }
};

// A number and two texts: 28393 (own uid, account name, empty), 2771 (own
// uid, key, data) and 3027 (a value, key, data).
struct PTextPair : sox::Message<PTextPair> {
    uint32_t value = 0;
    std::string key;
    std::string data;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value, sox::U32), SOX_FIELD(key, sox::Str), SOX_FIELD(data, sox::Str));
    }
};

// 28649.
struct PCheckBeginnerRes : sox::Message<PCheckBeginnerRes> {
    bool flag = false;
    std::string text;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(flag, sox::Bool), SOX_FIELD(text, sox::Str)); }
};

// 1368: a number and the version text, compressed.
using PPushVersionInfo = sox::CompressedSection<PUint32String>;

// 4819: a keyed data push through the routing table.
struct PPushDataToServer : sox::Message<PPushDataToServer> {
    uint32_t uid = 0;
    std::string key;
    std::string data;
    uint16_t value106 = 0;
    std::string empty;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32), SOX_FIELD(key, sox::Str), SOX_FIELD(data, sox::Str),
                               SOX_FIELD(value106, sox::U16), SOX_FIELD(empty, sox::Str));
    }
};
