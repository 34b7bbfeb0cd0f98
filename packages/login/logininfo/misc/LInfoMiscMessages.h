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
#include "wire/LInfoCommonMessages.h"

// ---- online status and client control --------------------------------------

// 46358: which of the account's clients are online. The uid is the own uid
// in the low 32 bits.
struct PGetOnlineSt : sox::Message<PGetOnlineSt> {
    uint64_t uid = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U64>("uid", &PGetOnlineSt::uid),
                               sox::field<sox::Str>("text", &PGetOnlineSt::text));
    }
};

// 46614.
struct PGetOnlineStRes : sox::Message<PGetOnlineStRes> {
    std::vector<std::string> texts;
    std::vector<uint32_t> numbers;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Vec<sox::Str>>("texts", &PGetOnlineStRes::texts),
                               sox::field<sox::Vec<sox::U32>>("numbers", &PGetOnlineStRes::numbers));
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
        return std::make_tuple(sox::field<sox::U8>("state", &POnlineStatusNotify::state),
                               sox::field<sox::U8>("platform", &POnlineStatusNotify::platform),
                               sox::field<sox::U8>("client", &POnlineStatusNotify::client),
                               sox::field<sox::U8>("appId", &POnlineStatusNotify::appId, sox::kOptional),
                               sox::field<sox::Str32>("appDescription", &POnlineStatusNotify::appDescription,
                                                      sox::kOptional),
                               sox::field<sox::Str>("clientFrom", &POnlineStatusNotify::clientFrom, sox::kOptional));
    }
};

// 46870: kick one of the account's clients.
struct PKickSomeClient : sox::Message<PKickSomeClient> {
    uint64_t uid = 0;
    std::string first;
    std::string second;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U64>("uid", &PKickSomeClient::uid),
                               sox::field<sox::Str>("first", &PKickSomeClient::first),
                               sox::field<sox::Str>("second", &PKickSomeClient::second));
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
        return std::make_tuple(sox::field<sox::U32>("value1", &PXjopenLinkdDown::value1),
                               sox::field<sox::U32>("value2", &PXjopenLinkdDown::value2),
                               sox::field<sox::U32>("ruri", &PXjopenLinkdDown::ruri),
                               sox::field<sox::Str32>("body", &PXjopenLinkdDown::body),
                               sox::field<sox::Str>("text", &PXjopenLinkdDown::text));
    }
};

// ---- roaming configuration ---------------------------------------------------

// 784 out (own uid, item number, text) and 528 back.
struct PRoamingData : sox::Message<PRoamingData> {
    uint32_t first = 0;
    uint32_t second = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("first", &PRoamingData::first),
                               sox::field<sox::U32>("second", &PRoamingData::second),
                               sox::field<sox::Str>("text", &PRoamingData::text));
    }
};

// 1040.
struct PSetRoamingDataRes : sox::Message<PSetRoamingDataRes> {
    uint32_t first = 0;
    uint32_t second = 0;
    bool flag = false;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("first", &PSetRoamingDataRes::first),
                               sox::field<sox::U32>("second", &PSetRoamingDataRes::second),
                               sox::field<sox::Bool>("flag", &PSetRoamingDataRes::flag));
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
        return std::make_tuple(sox::field<sox::U32>("first", &PSetRoamConfig2::first),
                               sox::field<sox::U32>("uid", &PSetRoamConfig2::uid),
                               sox::field<sox::U32>("second", &PSetRoamConfig2::second),
                               sox::field<sox::U64>("value", &PSetRoamConfig2::value),
                               sox::field<sox::Str>("text", &PSetRoamConfig2::text));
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
        return std::make_tuple(sox::field<sox::U32>("value1", &PSetRoamingDataRes2::value1),
                               sox::field<sox::U32>("value2", &PSetRoamingDataRes2::value2),
                               sox::field<sox::U32>("value3", &PSetRoamingDataRes2::value3),
                               sox::field<sox::U32>("value4", &PSetRoamingDataRes2::value4),
                               sox::field<sox::U32>("value5", &PSetRoamingDataRes2::value5));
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
        return std::make_tuple(sox::field<sox::U8>("kind", &PGetComponentInfo::kind),
                               sox::field<sox::U32>("uid", &PGetComponentInfo::uid),
                               sox::field<sox::U32>("zero", &PGetComponentInfo::zero),
                               sox::field<sox::U16>("value106", &PGetComponentInfo::value106),
                               sox::field<sox::U32>("wanIp", &PGetComponentInfo::wanIp),
                               sox::field<sox::Str>("empty", &PGetComponentInfo::empty),
                               sox::field<sox::Vec<sox::Msg>>("items", &PGetComponentInfo::items));
    }
};

// The inflated fields of 1962; the text may exceed 65535 bytes.
struct PZipComponentInfoBig : sox::Message<PZipComponentInfoBig> {
    uint8_t first = 0;
    uint32_t second = 0;
    std::string text;
    std::vector<uint32_t> values;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U8>("first", &PZipComponentInfoBig::first),
                               sox::field<sox::U32>("second", &PZipComponentInfoBig::second),
                               sox::field<sox::Str32>("text", &PZipComponentInfoBig::text),
                               sox::field<sox::Vec<sox::U32>>("values", &PZipComponentInfoBig::values));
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
        return std::make_tuple(sox::field<sox::U16>("kind", &PGetTemplateInfo::kind),
                               sox::field<sox::U32>("uid", &PGetTemplateInfo::uid),
                               sox::field<sox::U32>("first", &PGetTemplateInfo::first),
                               sox::field<sox::U32>("second", &PGetTemplateInfo::second),
                               sox::field<sox::U32>("third", &PGetTemplateInfo::third),
                               sox::field<sox::U16>("value106", &PGetTemplateInfo::value106),
                               sox::field<sox::Str>("text", &PGetTemplateInfo::text),
                               sox::field<sox::Str>("empty", &PGetTemplateInfo::empty));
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
        return std::make_tuple(sox::field<sox::U8>("first", &PTemplateInfo::first),
                               sox::field<sox::U32>("second", &PTemplateInfo::second),
                               sox::field<sox::Str>("text1", &PTemplateInfo::text1),
                               sox::field<sox::Str>("text2", &PTemplateInfo::text2),
                               sox::field<sox::U32>("last", &PTemplateInfo::last));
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
        return std::make_tuple(sox::field<sox::U16>("kind", &D::kind), sox::field<sox::U32>("uid", &D::uid),
                               sox::field<sox::U32>("first", &D::first), sox::field<sox::U32>("second", &D::second),
                               sox::field<sox::U32>("fourth", &D::fourth),
                               sox::field<sox::U16>("value106", &D::value106),
                               sox::field<ThirdWire>("third", &D::third), sox::field<sox::Str>("empty", &D::empty));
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
        return std::make_tuple(sox::field<sox::U8>("value1", &PComponentDownloadRes::value1),
                               sox::field<sox::U32>("value2", &PComponentDownloadRes::value2),
                               sox::field<sox::U32>("value3", &PComponentDownloadRes::value3),
                               sox::field<sox::U32>("value4", &PComponentDownloadRes::value4),
                               sox::field<sox::U32>("value5", &PComponentDownloadRes::value5));
    }
};

// ---- account services ------------------------------------------------------------

// 632.
struct PAirTicketGetSidRes : sox::Message<PAirTicketGetSidRes> {
    uint16_t result = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U16>("result", &PAirTicketGetSidRes::result),
                               sox::field<sox::U32>("first", &PAirTicketGetSidRes::first),
                               sox::field<sox::U32>("second", &PAirTicketGetSidRes::second));
    }
};

// 888.
struct PAirTicketBatchGetSid : sox::Message<PAirTicketBatchGetSid> {
    std::vector<uint32_t> values;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Vec<sox::U32>>("values", &PAirTicketBatchGetSid::values));
    }
};

// 1144: of two pairs with the same key, the first one stays.
struct PAirTicketBatchGetSidRes : sox::Message<PAirTicketBatchGetSidRes> {
    uint16_t result = 0;
    std::map<uint32_t, uint32_t> sids;
    static constexpr auto fields() {
        return std::make_tuple(
            sox::field<sox::U16>("result", &PAirTicketBatchGetSidRes::result),
            sox::field<sox::Map<sox::U32, sox::U32, sox::Repeat::FirstWins>>("sids", &PAirTicketBatchGetSidRes::sids));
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
        return std::make_tuple(sox::field<sox::U16>("resCode", &PGetQuerySafetyLevelRes::resCode),
                               sox::field<sox::U32>("value", &PGetQuerySafetyLevelRes::value),
                               sox::field<sox::U16>("value2", &PGetQuerySafetyLevelRes::value2),
                               sox::field<sox::Str>("text1", &PGetQuerySafetyLevelRes::text1),
                               sox::field<sox::Str>("text2", &PGetQuerySafetyLevelRes::text2));
    }
};

// A number and two texts: 28393 (own uid, account name, empty), 2771 (own
// uid, key, data) and 3027 (a value, key, data).
struct PTextPair : sox::Message<PTextPair> {
    uint32_t value = 0;
    std::string key;
    std::string data;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("value", &PTextPair::value),
                               sox::field<sox::Str>("key", &PTextPair::key),
                               sox::field<sox::Str>("data", &PTextPair::data));
    }
};

// 28649.
struct PCheckBeginnerRes : sox::Message<PCheckBeginnerRes> {
    bool flag = false;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Bool>("flag", &PCheckBeginnerRes::flag),
                               sox::field<sox::Str>("text", &PCheckBeginnerRes::text));
    }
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
        return std::make_tuple(sox::field<sox::U32>("uid", &PPushDataToServer::uid),
                               sox::field<sox::Str>("key", &PPushDataToServer::key),
                               sox::field<sox::Str>("data", &PPushDataToServer::data),
                               sox::field<sox::U16>("value106", &PPushDataToServer::value106),
                               sox::field<sox::Str>("empty", &PPushDataToServer::empty));
    }
};
