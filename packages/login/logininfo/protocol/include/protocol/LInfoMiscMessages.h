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
    SOX_ABOUT(PGetOnlineSt, "Asks which of the account's clients are online.")
    uint64_t uid = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U64).doc("The own uid, in the low 32 bits."),
                               SOX_FIELD(text, sox::Str).doc("A text passed through from the user interface."));
    }
};

// 46614.
struct PGetOnlineStRes : sox::Message<PGetOnlineStRes> {
    SOX_ABOUT(PGetOnlineStRes, "The account's online clients: their texts and numbers as the service lists them.")
    std::vector<std::string> texts;
    std::vector<uint32_t> numbers;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(texts, sox::Vec<sox::Str>).doc("The service's texts, one a client."),
                               SOX_FIELD(numbers, sox::Vec<sox::U32>).doc("The service's numbers, one a client."));
    }
};

// 14184: one of the account's clients changed state. The last three fields
// are each present only when bytes remain after the one before.
struct POnlineStatusNotify : sox::Message<POnlineStatusNotify> {
    SOX_ABOUT(
        POnlineStatusNotify,
        "One of the account's clients changed state; the last three fields are each present only when bytes remain.")
    uint8_t state = 0;
    uint8_t platform = 0;
    uint8_t client = 0;
    uint8_t appId = 0;
    std::string appDescription;
    std::string clientFrom;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(state, sox::U8).doc("The client's new state, as the service codes it."),
            SOX_FIELD(platform, sox::U8).doc("The client's platform, as the service codes it."),
            SOX_FIELD(client, sox::U8).doc("The kind of client, as the service codes it."),
            SOX_FIELD_FLAGS(appId, sox::kOptional, sox::U8).doc("The client's application id."),
            SOX_FIELD_FLAGS(appDescription, sox::kOptional, sox::Str32).doc("The client's application, as text."),
            SOX_FIELD_FLAGS(clientFrom, sox::kOptional, sox::Str).doc("Where the client signed in from, as text."));
    }
};

// 46870: kick one of the account's clients.
struct PKickSomeClient : sox::Message<PKickSomeClient> {
    SOX_ABOUT(PKickSomeClient, "Sign one of the account's clients out.")
    uint64_t uid = 0;
    std::string first;
    std::string second;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U64).doc("The own uid, in the low 32 bits."),
                               SOX_FIELD(first, sox::Str).doc("The first text naming the client."),
                               SOX_FIELD(second, sox::Str).doc("The second text naming the client."));
    }
};

// 768210: a packet of the open link towards the user interface, which gets
// it packed again.
struct PXjopenLinkdDown : sox::Message<PXjopenLinkdDown> {
    SOX_ABOUT(PXjopenLinkdDown, "A packet of the open link towards the user interface, which gets it packed again.")
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t ruri = 0;
    std::string body;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32).doc("The packet's first number."),
                               SOX_FIELD(value2, sox::U32).doc("The packet's second number."),
                               SOX_FIELD(ruri, sox::U32).doc("The URI of the packet inside."),
                               SOX_FIELD(body, sox::Str32).doc("The bytes of the packet inside."),
                               SOX_FIELD(text, sox::Str).doc("A text that goes with it."));
    }
};

// ---- roaming configuration ---------------------------------------------------

// 784 out (own uid, item number, text) and 528 back.
struct PRoamingData : sox::Message<PRoamingData> {
    SOX_ABOUT(PRoamingData, "A roaming configuration item: the request asks for one, the answer carries it.")
    uint32_t first = 0;
    uint32_t second = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32).doc("The own uid."),
                               SOX_FIELD(second, sox::U32).doc("The item's number."),
                               SOX_FIELD(text, sox::Str).doc("The item's data (empty in the request)."));
    }
};

// 1040.
struct PSetRoamingDataRes : sox::Message<PSetRoamingDataRes> {
    SOX_ABOUT(PSetRoamingDataRes, "The answer to storing a roaming configuration item.")
    uint32_t first = 0;
    uint32_t second = 0;
    bool flag = false;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32).doc("The own uid."),
                               SOX_FIELD(second, sox::U32).doc("The item's number."),
                               SOX_FIELD(flag, sox::Bool).doc("Whether the item was stored."));
    }
};

// 1296: the own uid stands between the two numbers of the request.
struct PSetRoamConfig2 : sox::Message<PSetRoamConfig2> {
    SOX_ABOUT(PSetRoamConfig2,
              "Stores a roaming configuration item, second form (the own uid between the two numbers).")
    uint32_t first = 0;
    uint32_t uid = 0;
    uint32_t second = 0;
    uint64_t value = 0;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U32).doc("The first number of the request."),
                               SOX_FIELD(uid, sox::U32).doc("The own uid."),
                               SOX_FIELD(second, sox::U32).doc("The second number of the request."),
                               SOX_FIELD(value, sox::U64).doc("The item's value."),
                               SOX_FIELD(text, sox::Str).doc("The item's data."));
    }
};

// 1552.
struct PSetRoamingDataRes2 : sox::Message<PSetRoamingDataRes2> {
    SOX_ABOUT(PSetRoamingDataRes2, "The answer to the second form of storing a roaming configuration item.")
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint32_t value4 = 0;
    uint32_t value5 = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U32).doc("The answer's first number."),
                               SOX_FIELD(value2, sox::U32).doc("The answer's second number."),
                               SOX_FIELD(value3, sox::U32).doc("The answer's third number."),
                               SOX_FIELD(value4, sox::U32).doc("The answer's fourth number."),
                               SOX_FIELD(value5, sox::U32).doc("The answer's fifth number."));
    }
};

// ---- components and templates --------------------------------------------------

// 426: component information for the listed items.
struct PGetComponentInfo : sox::Message<PGetComponentInfo> {
    SOX_ABOUT(PGetComponentInfo, "Asks for component information about the listed items.")
    uint8_t kind = 0;  // always 1
    uint32_t uid = 0;
    uint32_t zero = 0;
    uint16_t value106 = 0;  // low 16 bits of session property 106
    uint32_t wanIp = 0;
    std::string empty;
    std::vector<PUint32String> items;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(kind, sox::U8).doc("Always 1."), SOX_FIELD(uid, sox::U32).doc("The own uid."),
            SOX_FIELD(zero, sox::U32).doc("Always 0."),
            SOX_FIELD(value106, sox::U16).doc("The low 16 bits of session property 106."),
            SOX_FIELD(wanIp, sox::U32).doc("The client's address on the internet, as the session knows it."),
            SOX_FIELD(empty, sox::Str).doc("Always empty."),
            SOX_FIELD(items, sox::Vec<sox::Msg>).doc("The items asked about: each a number and a text."));
    }
};

// The inflated fields of 1962; the text may exceed 65535 bytes.
struct PZipComponentInfoBig : sox::Message<PZipComponentInfoBig> {
    SOX_ABOUT(PZipComponentInfoBig, "Component information (its text may pass 65535 bytes).")
    uint8_t first = 0;
    uint32_t second = 0;
    std::string text;
    std::vector<uint32_t> values;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U8).doc("The answer's first number (one byte)."),
                               SOX_FIELD(second, sox::U32).doc("The answer's second number."),
                               SOX_FIELD(text, sox::Str32).doc("The component information, as text."),
                               SOX_FIELD(values, sox::Vec<sox::U32>).doc("The numbers that go with it."));
    }
};

// 1962.
using PGetZipComponentInfoBigRes = sox::CompressedSection<PZipComponentInfoBig>;

// 937: template information.
struct PGetTemplateInfo : sox::Message<PGetTemplateInfo> {
    SOX_ABOUT(PGetTemplateInfo, "Asks for template information.")
    uint16_t kind = 0;  // always 2
    uint32_t uid = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t third = 0;
    uint16_t value106 = 0;
    std::string text;
    std::string empty;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(kind, sox::U16).doc("Always 2."), SOX_FIELD(uid, sox::U32).doc("The own uid."),
                               SOX_FIELD(first, sox::U32).doc("The first number the user interface gave."),
                               SOX_FIELD(second, sox::U32).doc("The second number the user interface gave."),
                               SOX_FIELD(third, sox::U32).doc("The third number the user interface gave."),
                               SOX_FIELD(value106, sox::U16).doc("The low 16 bits of session property 106."),
                               SOX_FIELD(text, sox::Str).doc("The text the user interface gave."),
                               SOX_FIELD(empty, sox::Str).doc("Always empty."));
    }
};

// The inflated fields of 1449.
struct PTemplateInfo : sox::Message<PTemplateInfo> {
    SOX_ABOUT(PTemplateInfo, "Template information.")
    uint8_t first = 0;
    uint32_t second = 0;
    std::string text1;
    std::string text2;
    uint32_t last = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::U8).doc("The answer's first number (one byte)."),
                               SOX_FIELD(second, sox::U32).doc("The answer's second number."),
                               SOX_FIELD(text1, sox::Str).doc("The template's first text."),
                               SOX_FIELD(text2, sox::Str).doc("The template's second text."),
                               SOX_FIELD(last, sox::U32).doc("The answer's last number."));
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
            SOX_FIELD_IN(PComponentDownloadOf, kind, sox::U16).doc("Always 0."),
            SOX_FIELD_IN(PComponentDownloadOf, uid, sox::U32).doc("The own uid."),
            SOX_FIELD_IN(PComponentDownloadOf, first, sox::U32).doc("The first number the user interface gave."),
            SOX_FIELD_IN(PComponentDownloadOf, second, sox::U32).doc("The second number the user interface gave."),
            SOX_FIELD_IN(PComponentDownloadOf, fourth, sox::U32)
                .doc("The fourth number the user interface gave (sent before value106)."),
            SOX_FIELD_IN(PComponentDownloadOf, value106, sox::U16).doc("The low 16 bits of session property 106."),
            SOX_FIELD_IN(PComponentDownloadOf, third, ThirdWire)
                .doc("The third number the user interface gave (sent after value106)."),
            SOX_FIELD_IN(PComponentDownloadOf, empty, sox::Str).doc("Always empty."));
    }
};
struct PComponentDownload : PComponentDownloadOf<PComponentDownload, sox::U16> {
    SOX_ABOUT(PComponentDownload, "Asks where to download a component (the third number as uint16).")
};
struct PComponentDownload2 : PComponentDownloadOf<PComponentDownload2, sox::U8> {
    SOX_ABOUT(PComponentDownload2, "Asks where to download a component, second form (the third number as uint8).")
};

// 683.
struct PComponentDownloadRes : sox::Message<PComponentDownloadRes> {
    SOX_ABOUT(PComponentDownloadRes, "Where to download a component, as the service answers it.")
    uint8_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint32_t value4 = 0;
    uint32_t value5 = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(value1, sox::U8).doc("The answer's first number (one byte)."),
                               SOX_FIELD(value2, sox::U32).doc("The answer's second number."),
                               SOX_FIELD(value3, sox::U32).doc("The answer's third number."),
                               SOX_FIELD(value4, sox::U32).doc("The answer's fourth number."),
                               SOX_FIELD(value5, sox::U32).doc("The answer's fifth number."));
    }
};

// ---- account services ------------------------------------------------------------

// 632.
struct PAirTicketGetSidRes : sox::Message<PAirTicketGetSidRes> {
    SOX_ABOUT(PAirTicketGetSidRes, "The channel an air ticket leads to.")
    uint16_t result = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(result, sox::U16).doc("The result: 0 found, else the service's error code."),
            SOX_FIELD(first, sox::U32)
                .doc("The id of the channel the ticket leads to (passed on only when the result is 0)."),
            SOX_FIELD(second, sox::U32).doc("A second number of the answer, passed on as it is."));
    }
};

// 888.
struct PAirTicketBatchGetSid : sox::Message<PAirTicketBatchGetSid> {
    SOX_ABOUT(PAirTicketBatchGetSid, "Asks for the channels of several air tickets at once.")
    std::vector<uint32_t> values;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(values, sox::Vec<sox::U32>).doc("The tickets asked about."));
    }
};

// 1144: of two pairs with the same key, the first one stays.
struct PAirTicketBatchGetSidRes : sox::Message<PAirTicketBatchGetSidRes> {
    SOX_ABOUT(PAirTicketBatchGetSidRes,
              "The channels of several air tickets; of two entries with one key the first stays.")
    uint16_t result = 0;
    std::map<uint32_t, uint32_t> sids;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(result, sox::U16).doc("The result: 0 found, else the service's error code."),
                               SOX_FIELD(sids, sox::Map<sox::U32, sox::U32, sox::Repeat::FirstWins>)
                                   .doc("Each ticket (key) with the channel's id it leads to (value)."));
    }
};

// 1394.
struct PGetQuerySafetyLevelRes : sox::Message<PGetQuerySafetyLevelRes> {
    SOX_ABOUT(PGetQuerySafetyLevelRes, "The account's safety level.")
    uint16_t resCode = 0;
    uint32_t value = 0;
    uint16_t value2 = 0;
    std::string text1;
    std::string text2;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(resCode, sox::U16)
                .doc("The result: 200 answered (only then is the level passed on), else the service's error code."),
            SOX_FIELD(value, sox::U32).doc("The safety level."),
            SOX_FIELD(value2, sox::U16).doc("A further number of the answer."),
            SOX_FIELD(text1, sox::Str).doc("The answer's first text."),
            SOX_FIELD(text2, sox::Str).doc("The answer's second text."));
    }
};

// A number and two texts: 28393 (own uid, account name, empty), 2771 (own
// uid, key, data) and 3027 (a value, key, data).
struct PTextPair : sox::Message<PTextPair> {
    SOX_ABOUT(PTextPair, "A number and two texts: a beginner check, or a keyed data push either way.")
    uint32_t value = 0;
    std::string key;
    std::string data;
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(value, sox::U32).doc("The own uid (or the service's value in a push to the client)."),
            SOX_FIELD(key, sox::Str).doc("The key (or the account name in a beginner check)."),
            SOX_FIELD(data, sox::Str).doc("The data (empty in a beginner check)."));
    }
};

// 28649.
struct PCheckBeginnerRes : sox::Message<PCheckBeginnerRes> {
    SOX_ABOUT(PCheckBeginnerRes, "Whether the account counts as a beginner.")
    bool flag = false;
    std::string text;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(flag, sox::Bool).doc("Whether the account counts as a beginner."),
                               SOX_FIELD(text, sox::Str).doc("The service's text."));
    }
};

// 1368: a number and the version text, compressed.
using PPushVersionInfo = sox::CompressedSection<PUint32String>;

// 4819: a keyed data push through the routing table.
struct PPushDataToServer : sox::Message<PPushDataToServer> {
    SOX_ABOUT(PPushDataToServer, "A keyed data push to a service through the routing table.")
    uint32_t uid = 0;
    std::string key;
    std::string data;
    uint16_t value106 = 0;
    std::string empty;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32).doc("The own uid."),
                               SOX_FIELD(key, sox::Str).doc("The key of the data."),
                               SOX_FIELD(data, sox::Str).doc("The data."),
                               SOX_FIELD(value106, sox::U16).doc("The low 16 bits of session property 106."),
                               SOX_FIELD(empty, sox::Str).doc("Always empty."));
    }
};
