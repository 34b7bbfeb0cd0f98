#pragma once

// Event records that the module posts through ILoginProtoHost::postEvent.
// Each begins with its uint32 id; the fields follow in record order. Strings
// hold network-form text (UTF-8) or bytes. Pointer fields point into the
// decoded server message and are valid only during postEvent: a host that
// keeps the data copies it then.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "logininfo/LInfoIds.h"
#include "logininfo/LInfoUInfoAnswers.h"

class PropSet;

struct LInfoEvent {
    uint32_t id;
};

template <uint32_t Id>
struct LInfoEventOf : LInfoEvent {
    static constexpr uint32_t kId = Id;
    constexpr LInfoEventOf() : LInfoEvent{Id} {}
};

// ---- own profile and applications -----------------------------------------
// A user-info answer with its profile (the sync's 2051 or an update's 515).
struct LInfoEvtUInfo : LInfoEventOf<linfo::evt::kUInfo> {
    // The whole decoded answer, owned by the module, valid only during
    // postEvent. It is the profile PropSet itself (read it as a
    // `const PropSet*` for the profile alone); answer->uri(),
    // asGetAndCheck() and asUpdate() reach the rest (LInfoUInfoAnswers.h).
    const PUInfoRes* answer = nullptr;
    uint32_t result = 0;  // the answer's ret (2051) or res (515): always 0 here
    uint32_t uid = 0;     // the own uid
};
struct LInfoEvtApplyRes : LInfoEventOf<linfo::evt::kApplyRes> {
    uint32_t first = 0;
    uint32_t second = 0;
};
struct LInfoEvtPreCheckApplyRes : LInfoEventOf<linfo::evt::kPreCheckApplyRes> {
    uint32_t first = 0;
    uint32_t second = 0;
};
struct LInfoEvtInviteCodeApplyRes : LInfoEventOf<linfo::evt::kInviteCodeApplyRes> {
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t code = 0;  // the answer's uint16, zero-extended
    std::string text;
};
struct LInfoApplyEntry {
    std::string sid;
    std::string asid;
    std::string name;
    std::string reason;
};
struct LInfoEvtApplyList : LInfoEventOf<linfo::evt::kApplyList> {
    std::vector<LInfoApplyEntry> entries;
};
struct LInfoEvtApplyGuild : LInfoEventOf<linfo::evt::kApplyGuild> {
    uint32_t sid = 0;
};
struct LInfoEvtUpdateUInfoFailed : LInfoEventOf<linfo::evt::kUpdateUInfoFailed> {
    uint32_t errorCode = 0;
    std::string text;
};
struct LInfoEvtServerText : LInfoEventOf<linfo::evt::kServerText> {
    std::string text;
};
struct LInfoEvtServerNotice : LInfoEventOf<linfo::evt::kServerNotice> {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    std::string text1;
    uint32_t value3 = 0;
    std::string text2;
    uint32_t value4 = 0;
    uint8_t flag = 0;
};

// ---- guilds and channel lists ---------------------------------------------
struct LInfoGuildInfoEntry {
    uint32_t infoId = 0;
    std::string infoName;
    uint8_t infoCode = 0;  // low 8 bits of the answer's uint16
    bool infoFlag = false;
    uint32_t infoValue1 = 0;
    uint32_t infoValue2 = 0;
};
struct LInfoEvtGuildInfo : LInfoEventOf<linfo::evt::kGuildInfo> {
    uint32_t uid = 0;
    std::vector<LInfoGuildInfoEntry> entries;
    uint8_t tailValue = 0;
    bool tailFlag = false;
};
struct LInfoEvtLeaveGuild : LInfoEventOf<linfo::evt::kLeaveGuild> {
    uint32_t value = 0;
};
struct LInfoEvtSettleGuild : LInfoEventOf<linfo::evt::kSettleGuild> {
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
};
// A channel's session information; props points at the decoded answer.
struct LInfoEvtSessionInfo : LInfoEventOf<linfo::evt::kSessionInfo> {
    const PropSet* props = nullptr;
    uint32_t sid = 0;   // property 257
    uint32_t asid = 0;  // property 277
};
struct LInfoLeaveEntry {
    std::string name;
    uint32_t sid = 0;
    uint32_t asid = 0;
    uint32_t roler = 0;
    uint32_t jifen = 0;
    uint32_t leaveTime = 0;
    uint32_t clearJifenTime = 0;
    std::string adminName;
    bool byOwnOp = false;  // the user left by their own operation
};
struct LInfoEvtLeaveList : LInfoEventOf<linfo::evt::kLeaveList> {
    std::vector<LInfoLeaveEntry> entries;
};
// A leave (kind 0) or settle (kind 1) request was refused locally because a
// database of that channel exists.
struct LInfoEvtChannelHasDatabase : LInfoEventOf<linfo::evt::kChannelHasDatabase> {
    uint32_t sid = 0;
    uint8_t kind = 0;
};

// ---- PIP services -----------------------------------------------------------
struct LInfoEvtPipAllocateChannel : LInfoEventOf<linfo::evt::kPipAllocateChannel> {
    uint32_t value = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
};
struct LInfoEvtPipAllocateChannel20 : LInfoEventOf<linfo::evt::kPipAllocateChannel20> {
    std::string text;
    uint32_t value1 = 0;
    uint16_t value2 = 0;
    uint16_t value3 = 0;
    uint32_t value4 = 0;
};
template <uint32_t Id>
struct LInfoEvtPipResult : LInfoEventOf<Id> {
    uint16_t result = 0;
};
using LInfoEvtPipRefreshChannel = LInfoEvtPipResult<linfo::evt::kPipRefreshChannel>;
using LInfoEvtPipReleaseChannelName = LInfoEvtPipResult<linfo::evt::kPipReleaseChannelName>;
using LInfoEvtPipDestroyChannel = LInfoEvtPipResult<linfo::evt::kPipDestroyChannel>;
using LInfoEvtPipRefreshUser = LInfoEvtPipResult<linfo::evt::kPipRefreshUser>;
using LInfoEvtPipDestroyUser = LInfoEvtPipResult<linfo::evt::kPipDestroyUser>;
struct LInfoEvtRegisterFenmarUdb : LInfoEventOf<linfo::evt::kRegisterFenmarUdb> {
    std::string text;
    uint16_t value = 0;
};
template <uint32_t Id>
struct LInfoEvtPipText : LInfoEventOf<Id> {
    std::string text;
};
using LInfoEvtGetInfoGeneric = LInfoEvtPipText<linfo::evt::kGetInfoGeneric>;
using LInfoEvtSetInfoGeneric = LInfoEvtPipText<linfo::evt::kSetInfoGeneric>;
using LInfoEvtAuthToken = LInfoEvtPipText<linfo::evt::kAuthToken>;

// ---- miscellaneous account services ---------------------------------------
// Posted by the misc-services manager itself. Several field orders differ
// from the wire orders of their answers.

// Component information (1962); both pointers point into the answer.
struct LInfoEvtZipComponentInfo : LInfoEventOf<linfo::evt::kZipComponentInfo> {
    const std::string* text = nullptr;
    const std::vector<uint32_t>* values = nullptr;
};
// Template information (1449); the pointers point into the answer.
struct LInfoEvtTemplateInfo : LInfoEventOf<linfo::evt::kTemplateInfo> {
    const std::string* text1 = nullptr;
    const std::string* text2 = nullptr;
    uint32_t last = 0;
    uint8_t first = 0;
    uint32_t second = 0;
};
// A component download answer (683): its second, third, fifth, first and
// fourth value.
struct LInfoEvtComponentDownload : LInfoEventOf<linfo::evt::kComponentDownload> {
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint32_t value5 = 0;
    uint8_t value1 = 0;
    uint32_t value4 = 0;
};
// An air-ticket answer (632); `first` is 0 unless the result was 0.
struct LInfoEvtAirTicketGetSid : LInfoEventOf<linfo::evt::kAirTicketGetSid> {
    uint32_t second = 0;
    uint32_t first = 0;
};
// A batch air-ticket answer (1144); sids points into the answer.
struct LInfoEvtAirTicketBatchGetSid : LInfoEventOf<linfo::evt::kAirTicketBatchGetSid> {
    uint32_t result = 0;  // the answer's uint16, zero-extended
    const std::map<uint32_t, uint32_t>* sids = nullptr;
};
// An open-link packet (768210), packed again in its wire order.
struct LInfoEvtXjopenLinkdDown : LInfoEventOf<linfo::evt::kXjopenLinkdDown> {
    std::string packed;
};
// The account's safety level (1394, resCode 200 only); the pointers point
// into the answer.
struct LInfoEvtQuerySafetyLevel : LInfoEventOf<linfo::evt::kQuerySafetyLevel> {
    const std::string* text1 = nullptr;
    const std::string* text2 = nullptr;
    uint32_t value = 0;
    uint16_t value2 = 0;
};
// A roaming item (528): the answer's second value and text.
struct LInfoEvtSyncRoamingData : LInfoEventOf<linfo::evt::kSyncRoamingData> {
    uint32_t second = 0;
    std::string text;
};
// A stored roaming item (1040): the answer's second value and its flag.
struct LInfoEvtSetRoamingData : LInfoEventOf<linfo::evt::kSetRoamingData> {
    uint32_t second = 0;
    uint8_t flag = 0;  // 1 or 0
};
// A roaming item stored in the extended form (1552): the answer's third,
// fourth and fifth values.
struct LInfoEvtSetRoamingData2 : LInfoEventOf<linfo::evt::kSetRoamingData2> {
    uint32_t value3 = 0;
    uint32_t value4 = 0;
    uint32_t value5 = 0;
};
// Version information (1368); the pointer points into the answer.
struct LInfoEvtPushVersionInfo : LInfoEventOf<linfo::evt::kPushVersionInfo> {
    const std::string* version = nullptr;
};
// Keyed data pushed by the server (3027); the pointers point into it.
struct LInfoEvtPushDataToClient : LInfoEventOf<linfo::evt::kPushDataToClient> {
    const std::string* key = nullptr;
    const std::string* data = nullptr;
};
struct LInfoEvtCheckBeginner : LInfoEventOf<linfo::evt::kCheckBeginner> {
    uint8_t flag = 0;  // 1 or 0
};
// Which of the account's clients are online (46614).
struct LInfoEvtGetOnlineSt : LInfoEventOf<linfo::evt::kGetOnlineSt> {
    std::vector<std::string> texts;
    std::vector<uint32_t> numbers;
};
struct LInfoEvtKickSomeClient : LInfoEventOf<linfo::evt::kKickSomeClient> {
    uint32_t result = 0;
};
// A code pushed by the server (33028).
struct LInfoEvtGetCode : LInfoEventOf<linfo::evt::kGetCode> {
    uint32_t value = 0;
    std::string code;
};
// One of the account's clients changed state (14184); absent trailing fields
// are 0 and empty.
struct LInfoEvtOnlineStatusNotify : LInfoEventOf<linfo::evt::kOnlineStatusNotify> {
    uint8_t state = 0;
    uint8_t platform = 0;
    uint8_t client = 0;
    uint8_t appId = 0;
    std::string appDescription;
    std::string clientFrom;
};
