#pragma once

/// \file
/// Event records that the module posts through ILoginProtoHost::postEvent.
/// Each begins with its uint32 id; the fields follow in record order. Strings
/// hold network-form text (UTF-8) or bytes. Pointer fields point into the
/// decoded server message and are valid only during postEvent: a host that
/// keeps the data copies it then.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "logininfo/LInfoIds.h"
#include "logininfo/LInfoRecord.h"
#include "logininfo/LInfoUInfoAnswers.h"

class PropSet;

/// The common head of every event record: its id.
struct LInfoEvent {
    uint32_t id;  ///< the event id (linfo::evt); names the record's layout
};

/// An event record of id `Id`: a host casts the posted pointer to the record
/// whose kId equals the leading id.
template <uint32_t Id>
struct LInfoEventOf : LInfoEvent {
    static constexpr uint32_t kId = Id;  ///< the record's id (linfo::evt)
    /// A record of id `Id`, every field at its default.
    constexpr LInfoEventOf() : LInfoEvent{Id} {}
};

// ---- own profile and applications -----------------------------------------
/// A user-info answer with its profile (the sync's 2051 or an update's 515).
struct LInfoEvtUInfo : LInfoEventOf<linfo::evt::kUInfo> {
    /// The whole decoded answer, owned by the module, valid only during
    /// postEvent. It is the profile PropSet itself (read it as a
    /// `const PropSet*` for the profile alone); answer->uri(),
    /// asGetAndCheck() and asUpdate() reach the rest (LInfoUInfoAnswers.h).
    const PUInfoRes* answer = nullptr;
    uint32_t result = 0;  ///< the answer's ret (2051) or res (515): always 0 here
    uint32_t uid = 0;     ///< the own uid
    LINFO_RECORD(LInfoEvtUInfo, "uinfo", answer, result, uid)
};
/// The answer to a guild application (\ref LInfoReqApplyGuild).
struct LInfoEvtApplyRes : LInfoEventOf<linfo::evt::kApplyRes> {
    uint32_t first = 0;   ///< the answer's first value
    uint32_t second = 0;  ///< the answer's second value
    LINFO_RECORD(LInfoEvtApplyRes, "applyRes", first, second)
};
/// The answer to an application's check (\ref LInfoReqPrepareCheck).
struct LInfoEvtPreCheckApplyRes : LInfoEventOf<linfo::evt::kPreCheckApplyRes> {
    uint32_t first = 0;   ///< the answer's first value
    uint32_t second = 0;  ///< the answer's second value
    LINFO_RECORD(LInfoEvtPreCheckApplyRes, "preCheckApplyRes", first, second)
};
/// The answer to an application with an invitation code (\ref LInfoReqInviteCodeApply).
struct LInfoEvtInviteCodeApplyRes : LInfoEventOf<linfo::evt::kInviteCodeApplyRes> {
    uint32_t first = 0;   ///< the answer's first value
    uint32_t second = 0;  ///< the answer's second value
    uint32_t code = 0;    ///< the answer's uint16, zero-extended
    std::string text;     ///< the answer's text, a copy
    LINFO_RECORD(LInfoEvtInviteCodeApplyRes, "inviteCodeApplyRes", first, second, code, text)
};
/// One open application of \ref LInfoEvtApplyList.
struct LInfoApplyEntry {
    std::string sid;     ///< the channel number, as the server sent it (text)
    std::string asid;    ///< the channel's second number, as text
    std::string name;    ///< the channel's name
    std::string reason;  ///< the reason given with the application
    LINFO_RECORD(LInfoApplyEntry, "applyEntry", sid, asid, name, reason)
};
/// The user's open guild applications (\ref LInfoReqApplyList).
struct LInfoEvtApplyList : LInfoEventOf<linfo::evt::kApplyList> {
    std::vector<LInfoApplyEntry> entries;  ///< the open applications, in the answer's order; a copy
    LINFO_RECORD(LInfoEvtApplyList, "applyList", entries)
};
/// A guild application was sent.
struct LInfoEvtApplyGuild : LInfoEventOf<linfo::evt::kApplyGuild> {
    uint32_t sid = 0;  ///< the channel the application was sent for
    LINFO_RECORD(LInfoEvtApplyGuild, "applyGuild", sid)
};
/// The server refused a profile update (\ref LInfoReqUpdateUInfo).
struct LInfoEvtUpdateUInfoFailed : LInfoEventOf<linfo::evt::kUpdateUInfoFailed> {
    uint32_t errorCode = 0;  ///< the server's error code
    std::string text;        ///< the server's error text
    LINFO_RECORD(LInfoEvtUpdateUInfoFailed, "updateUInfoFailed", errorCode, text)
};
/// A text the server pushed.
struct LInfoEvtServerText : LInfoEventOf<linfo::evt::kServerText> {
    std::string text;  ///< the text the server pushed
    LINFO_RECORD(LInfoEvtServerText, "serverText", text)
};
/// A notice the server pushed.
struct LInfoEvtServerNotice : LInfoEventOf<linfo::evt::kServerNotice> {
    uint32_t value1 = 0;  ///< the notice's first value
    uint32_t value2 = 0;  ///< the notice's second value
    std::string text1;    ///< the notice's first text
    uint32_t value3 = 0;  ///< the notice's third value
    std::string text2;    ///< the notice's second text
    uint32_t value4 = 0;  ///< the notice's fourth value
    uint8_t flag = 0;     ///< the notice's flag byte
    LINFO_RECORD(LInfoEvtServerNotice, "serverNotice", value1, value2, text1, value3, text2, value4, flag)
};

// ---- guilds and channel lists ---------------------------------------------
/// One information item of \ref LInfoEvtGuildInfo.
struct LInfoGuildInfoEntry {
    uint32_t infoId = 0;      ///< the information item's id
    std::string infoName;     ///< the item's name
    uint8_t infoCode = 0;     ///< low 8 bits of the answer's uint16
    bool infoFlag = false;    ///< the item's flag
    uint32_t infoValue1 = 0;  ///< the item's first value
    uint32_t infoValue2 = 0;  ///< the item's second value
    LINFO_RECORD(LInfoGuildInfoEntry, "guildInfoEntry", infoId, infoName, infoCode, infoFlag, infoValue1, infoValue2)
};
/// A user's guild information (\ref LInfoReqGetGuildInfo).
struct LInfoEvtGuildInfo : LInfoEventOf<linfo::evt::kGuildInfo> {
    uint32_t uid = 0;                          ///< the user the information is about
    std::vector<LInfoGuildInfoEntry> entries;  ///< the items, in the answer's order; a copy
    uint8_t tailValue = 0;                     ///< the answer's closing value
    bool tailFlag = false;                     ///< the answer's closing flag
    LINFO_RECORD(LInfoEvtGuildInfo, "guildInfo", uid, entries, tailValue, tailFlag)
};
/// The answer to leaving a guild (\ref LInfoReqLeaveGuild).
struct LInfoEvtLeaveGuild : LInfoEventOf<linfo::evt::kLeaveGuild> {
    uint32_t value = 0;  ///< the server's answer to the leave request
    LINFO_RECORD(LInfoEvtLeaveGuild, "leaveGuild", value)
};
/// The answer to settling in a guild (\ref LInfoReqSettleGuild).
struct LInfoEvtSettleGuild : LInfoEventOf<linfo::evt::kSettleGuild> {
    uint32_t value1 = 0;  ///< the answer's first value
    uint32_t value2 = 0;  ///< the answer's second value
    uint32_t value3 = 0;  ///< the answer's third value (a uint16 on the wire)
    LINFO_RECORD(LInfoEvtSettleGuild, "settleGuild", value1, value2, value3)
};
/// A channel's session information; props points at the decoded answer.
struct LInfoEvtSessionInfo : LInfoEventOf<linfo::evt::kSessionInfo> {
    const PropSet* props = nullptr;  ///< the decoded answer; valid only during postEvent
    uint32_t sid = 0;                ///< property 257
    uint32_t asid = 0;               ///< property 277
    LINFO_RECORD(LInfoEvtSessionInfo, "sessionInfo", props, sid, asid)
};
/// One channel of \ref LInfoEvtLeaveList.
struct LInfoLeaveEntry {
    std::string name;             ///< the channel's name
    uint32_t sid = 0;             ///< the channel number
    uint32_t asid = 0;            ///< the channel's second number
    uint32_t roler = 0;           ///< the role the user had in the channel
    uint32_t jifen = 0;           ///< the user's points in the channel
    uint32_t leaveTime = 0;       ///< when the user left, as the server sent it
    uint32_t clearJifenTime = 0;  ///< when the points are cleared, as the server sent it
    std::string adminName;        ///< the administrator's name, as the server sent it
    bool byOwnOp = false;         ///< the user left by their own operation
    LINFO_RECORD(LInfoLeaveEntry, "leaveEntry", name, sid, asid, roler, jifen, leaveTime, clearJifenTime, adminName,
                 byOwnOp)
};
/// The channels the user has left (\ref LInfoReqSyncLeaveList).
struct LInfoEvtLeaveList : LInfoEventOf<linfo::evt::kLeaveList> {
    std::vector<LInfoLeaveEntry> entries;  ///< the channels the user left, in the answer's order; a copy
    LINFO_RECORD(LInfoEvtLeaveList, "leaveList", entries)
};
/// A leave (kind 0) or settle (kind 1) request was refused locally because a
/// database of that channel exists.
struct LInfoEvtChannelHasDatabase : LInfoEventOf<linfo::evt::kChannelHasDatabase> {
    uint32_t sid = 0;  ///< the channel whose database exists
    uint8_t kind = 0;  ///< 0: a leave request (91061), 1: a settle request (91062)
    LINFO_RECORD(LInfoEvtChannelHasDatabase, "channelHasDatabase", sid, kind)
};

// ---- PIP services -----------------------------------------------------------
/// The answer to a PIP channel allocation (\ref LInfoReqPipAllocateChannel).
struct LInfoEvtPipAllocateChannel : LInfoEventOf<linfo::evt::kPipAllocateChannel> {
    uint32_t value = 0;   ///< the answer's first value
    uint16_t value2 = 0;  ///< the answer's second value
    uint16_t value3 = 0;  ///< the answer's third value
    LINFO_RECORD(LInfoEvtPipAllocateChannel, "pipAllocateChannel", value, value2, value3)
};
/// The answer to a PIP channel allocation in the second form (\ref LInfoReqPipAllocateChannel2).
struct LInfoEvtPipAllocateChannel20 : LInfoEventOf<linfo::evt::kPipAllocateChannel20> {
    std::string text;     ///< the answer's text
    uint32_t value1 = 0;  ///< the answer's first value
    uint16_t value2 = 0;  ///< the answer's second value
    uint16_t value3 = 0;  ///< the answer's third value
    uint32_t value4 = 0;  ///< the answer's fourth value; 0 when absent
    LINFO_RECORD(LInfoEvtPipAllocateChannel20, "pipAllocateChannel20", text, value1, value2, value3, value4)
};
/// An event of id `Id` that carries a PIP answer's result code alone.
template <uint32_t Id>
struct LInfoEvtPipResult : LInfoEventOf<Id> {
    uint16_t result = 0;  ///< the server's result code
};
/// The result of refreshing a PIP channel (\ref LInfoReqPipRefreshChannel).
struct LInfoEvtPipRefreshChannel : LInfoEvtPipResult<linfo::evt::kPipRefreshChannel> {
    LINFO_RECORD(LInfoEvtPipRefreshChannel, "pipRefreshChannel", result)
};
/// The result of releasing a PIP channel's name (\ref LInfoReqPipReleaseChannelName).
struct LInfoEvtPipReleaseChannelName : LInfoEvtPipResult<linfo::evt::kPipReleaseChannelName> {
    LINFO_RECORD(LInfoEvtPipReleaseChannelName, "pipReleaseChannelName", result)
};
/// The result of destroying a PIP channel (\ref LInfoReqPipDestroyChannel).
struct LInfoEvtPipDestroyChannel : LInfoEvtPipResult<linfo::evt::kPipDestroyChannel> {
    LINFO_RECORD(LInfoEvtPipDestroyChannel, "pipDestroyChannel", result)
};
/// The result of refreshing a PIP user (\ref LInfoReqPipRefreshUser).
struct LInfoEvtPipRefreshUser : LInfoEvtPipResult<linfo::evt::kPipRefreshUser> {
    LINFO_RECORD(LInfoEvtPipRefreshUser, "pipRefreshUser", result)
};
/// The result of destroying a PIP user (\ref LInfoReqPipDestroyUser).
struct LInfoEvtPipDestroyUser : LInfoEvtPipResult<linfo::evt::kPipDestroyUser> {
    LINFO_RECORD(LInfoEvtPipDestroyUser, "pipDestroyUser", result)
};
/// The answer to a user registration (\ref LInfoReqPipRegisterUser).
struct LInfoEvtRegisterFenmarUdb : LInfoEventOf<linfo::evt::kRegisterFenmarUdb> {
    std::string text;    ///< the answer's text
    uint16_t value = 0;  ///< the server's result code
    LINFO_RECORD(LInfoEvtRegisterFenmarUdb, "registerFenmarUdb", text, value)
};
/// An event of id `Id` that carries a PIP answer's text alone.
template <uint32_t Id>
struct LInfoEvtPipText : LInfoEventOf<Id> {
    std::string text;  ///< the answer's text
};
/// The answer to a generic information query (\ref LInfoReqPipGetInfoGeneric).
struct LInfoEvtGetInfoGeneric : LInfoEvtPipText<linfo::evt::kGetInfoGeneric> {
    LINFO_RECORD(LInfoEvtGetInfoGeneric, "getInfoGeneric", text)
};
/// The answer to storing generic information (\ref LInfoReqPipSetInfoGeneric).
struct LInfoEvtSetInfoGeneric : LInfoEvtPipText<linfo::evt::kSetInfoGeneric> {
    LINFO_RECORD(LInfoEvtSetInfoGeneric, "setInfoGeneric", text)
};
/// The answer to an authentication token request (\ref LInfoReqPipAuthToken).
struct LInfoEvtAuthToken : LInfoEvtPipText<linfo::evt::kAuthToken> {
    LINFO_RECORD(LInfoEvtAuthToken, "authToken", text)
};

// ---- miscellaneous account services ---------------------------------------
// Posted by the misc-services manager itself. Several field orders differ
// from the wire orders of their answers.

/// Component information (1962); both pointers point into the answer.
struct LInfoEvtZipComponentInfo : LInfoEventOf<linfo::evt::kZipComponentInfo> {
    const std::string* text = nullptr;              ///< the inflated component text; valid only during postEvent
    const std::vector<uint32_t>* values = nullptr;  ///< the answer's values; valid only during postEvent
    LINFO_RECORD(LInfoEvtZipComponentInfo, "zipComponentInfo", text, values)
};
/// Template information (1449); the pointers point into the answer.
struct LInfoEvtTemplateInfo : LInfoEventOf<linfo::evt::kTemplateInfo> {
    const std::string* text1 = nullptr;  ///< the answer's first text; valid only during postEvent
    const std::string* text2 = nullptr;  ///< the answer's second text; valid only during postEvent
    uint32_t last = 0;                   ///< the answer's last value
    uint8_t first = 0;                   ///< the answer's first value
    uint32_t second = 0;                 ///< the answer's second value
    LINFO_RECORD(LInfoEvtTemplateInfo, "templateInfo", text1, text2, last, first, second)
};
/// A component download answer (683): its second, third, fifth, first and
/// fourth value.
struct LInfoEvtComponentDownload : LInfoEventOf<linfo::evt::kComponentDownload> {
    uint32_t value2 = 0;  ///< the answer's second value
    uint32_t value3 = 0;  ///< the answer's third value
    uint32_t value5 = 0;  ///< the answer's fifth value
    uint8_t value1 = 0;   ///< the answer's first value
    uint32_t value4 = 0;  ///< the answer's fourth value
    LINFO_RECORD(LInfoEvtComponentDownload, "componentDownload", value2, value3, value5, value1, value4)
};
/// An air-ticket answer (632); `first` is 0 unless the result was 0.
struct LInfoEvtAirTicketGetSid : LInfoEventOf<linfo::evt::kAirTicketGetSid> {
    uint32_t second = 0;  ///< the answer's second value
    uint32_t first = 0;   ///< the answer's first value; 0 unless its result was 0
    LINFO_RECORD(LInfoEvtAirTicketGetSid, "airTicketGetSid", second, first)
};
/// A batch air-ticket answer (1144); sids points into the answer.
struct LInfoEvtAirTicketBatchGetSid : LInfoEventOf<linfo::evt::kAirTicketBatchGetSid> {
    uint32_t result = 0;                                 ///< the answer's uint16, zero-extended
    const std::map<uint32_t, uint32_t>* sids = nullptr;  ///< value -> sid; valid only during postEvent
    LINFO_RECORD(LInfoEvtAirTicketBatchGetSid, "airTicketBatchGetSid", result, sids)
};
/// An open-link packet (768210), packed again in its wire order.
struct LInfoEvtXjopenLinkdDown : LInfoEventOf<linfo::evt::kXjopenLinkdDown> {
    std::string packed;  ///< the packet's fields packed again; a copy
    LINFO_RECORD(LInfoEvtXjopenLinkdDown, "xjopenLinkdDown", packed)
};
/// The account's safety level (1394, resCode 200 only); the pointers point
/// into the answer.
struct LInfoEvtQuerySafetyLevel : LInfoEventOf<linfo::evt::kQuerySafetyLevel> {
    const std::string* text1 = nullptr;  ///< the answer's first text; valid only during postEvent
    const std::string* text2 = nullptr;  ///< the answer's second text; valid only during postEvent
    uint32_t value = 0;                  ///< the safety level
    uint16_t value2 = 0;                 ///< the answer's second value
    LINFO_RECORD(LInfoEvtQuerySafetyLevel, "querySafetyLevel", text1, text2, value, value2)
};
/// A roaming item (528): the answer's second value and text.
struct LInfoEvtSyncRoamingData : LInfoEventOf<linfo::evt::kSyncRoamingData> {
    uint32_t second = 0;  ///< the item number
    std::string text;     ///< the item's stored text
    LINFO_RECORD(LInfoEvtSyncRoamingData, "syncRoamingData", second, text)
};
/// A stored roaming item (1040): the answer's second value and its flag.
struct LInfoEvtSetRoamingData : LInfoEventOf<linfo::evt::kSetRoamingData> {
    uint32_t second = 0;  ///< the item number
    uint8_t flag = 0;     ///< 1 or 0
    LINFO_RECORD(LInfoEvtSetRoamingData, "setRoamingData", second, flag)
};
/// A roaming item stored in the extended form (1552): the answer's third,
/// fourth and fifth values.
struct LInfoEvtSetRoamingData2 : LInfoEventOf<linfo::evt::kSetRoamingData2> {
    uint32_t value3 = 0;  ///< the answer's third value
    uint32_t value4 = 0;  ///< the answer's fourth value
    uint32_t value5 = 0;  ///< the answer's fifth value
    LINFO_RECORD(LInfoEvtSetRoamingData2, "setRoamingData2", value3, value4, value5)
};
/// Version information (1368); the pointer points into the answer.
struct LInfoEvtPushVersionInfo : LInfoEventOf<linfo::evt::kPushVersionInfo> {
    const std::string* version = nullptr;  ///< the version text; valid only during postEvent
    LINFO_RECORD(LInfoEvtPushVersionInfo, "pushVersionInfo", version)
};
/// Keyed data pushed by the server (3027); the pointers point into it.
struct LInfoEvtPushDataToClient : LInfoEventOf<linfo::evt::kPushDataToClient> {
    const std::string* key = nullptr;   ///< the data's key; valid only during postEvent
    const std::string* data = nullptr;  ///< the data; valid only during postEvent
    LINFO_RECORD(LInfoEvtPushDataToClient, "pushDataToClient", key, data)
};
/// Whether the account is a beginner's (\ref LInfoReqCheckBeginner).
struct LInfoEvtCheckBeginner : LInfoEventOf<linfo::evt::kCheckBeginner> {
    uint8_t flag = 0;  ///< 1 or 0
    LINFO_RECORD(LInfoEvtCheckBeginner, "checkBeginner", flag)
};
/// Which of the account's clients are online (46614).
struct LInfoEvtGetOnlineSt : LInfoEventOf<linfo::evt::kGetOnlineSt> {
    std::vector<std::string> texts;  ///< the clients' texts, in the answer's order; a copy
    std::vector<uint32_t> numbers;   ///< the clients' numbers, in the answer's order; a copy
    LINFO_RECORD(LInfoEvtGetOnlineSt, "getOnlineSt", texts, numbers)
};
/// The answer to logging another client out (\ref LInfoReqKickSomeClient).
struct LInfoEvtKickSomeClient : LInfoEventOf<linfo::evt::kKickSomeClient> {
    uint32_t result = 0;  ///< the server's result
    LINFO_RECORD(LInfoEvtKickSomeClient, "kickSomeClient", result)
};
/// A code pushed by the server (33028).
struct LInfoEvtGetCode : LInfoEventOf<linfo::evt::kGetCode> {
    uint32_t value = 0;  ///< the push's value
    std::string code;    ///< the code pushed
    LINFO_RECORD(LInfoEvtGetCode, "getCode", value, code)
};
/// One of the account's clients changed state (14184); absent trailing fields
/// are 0 and empty.
struct LInfoEvtOnlineStatusNotify : LInfoEventOf<linfo::evt::kOnlineStatusNotify> {
    uint8_t state = 0;           ///< the client's new state
    uint8_t platform = 0;        ///< the client's platform
    uint8_t client = 0;          ///< the client's kind
    uint8_t appId = 0;           ///< the application's id
    std::string appDescription;  ///< the application's description
    std::string clientFrom;      ///< where the client connects from
    LINFO_RECORD(LInfoEvtOnlineStatusNotify, "onlineStatusNotify", state, platform, client, appId, appDescription,
                 clientFrom)
};
