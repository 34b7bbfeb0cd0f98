#pragma once

/// \file
/// User-interface request records, passed to ILoginProtoMod::onRequest. Each
/// record begins with its uint32 id; the fields follow in record order.
/// Numbers are passed by value, texts as UTF-16 strings, byte strings and
/// lists by pointer where noted. A null pointer field makes the request do
/// nothing. The record belongs to the caller and is only read.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "logininfo/LInfoIds.h"
#include "logininfo/LInfoRecord.h"

namespace sox {
class Marshallable;
}

/// The common head of every request record.
struct LInfoRequest {
    uint32_t id;  ///< the request id (linfo::req); names the record's layout
};

/// A request record of id `Id`, its id already set.
template <uint32_t Id>
struct LInfoRequestOf : LInfoRequest {
    static constexpr uint32_t kId = Id;
    constexpr LInfoRequestOf() : LInfoRequest{Id} {}
};

// ---- guild applications -----------------------------------------------------
struct LInfoReqPrepareCheck : LInfoRequestOf<linfo::req::kPrepareCheck> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqPrepareCheck, "prepareCheck", sid)
};
struct LInfoReqApplyGuild : LInfoRequestOf<linfo::req::kApplyGuild> {
    uint32_t sid = 0;       ///< the channel number
    std::u16string reason;  ///< the reason shown to the channel's administrators
    LINFO_RECORD(LInfoReqApplyGuild, "applyGuild", sid, reason)
};
struct LInfoReqInviteCodeApply : LInfoRequestOf<linfo::req::kInviteCodeApply> {
    uint32_t sid = 0;     ///< the channel number
    std::u16string code;  ///< the invitation code
    LINFO_RECORD(LInfoReqInviteCodeApply, "inviteCodeApply", sid, code)
};
struct LInfoReqApplyList : LInfoRequestOf<linfo::req::kApplyList> {
    LINFO_RECORD_EMPTY("applyList")
};
struct LInfoReqAbandon : LInfoRequestOf<linfo::req::kAbandon> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqAbandon, "abandon", sid)
};

// ---- channel lists ------------------------------------------------------------
struct LInfoReqSyncLeaveList : LInfoRequestOf<linfo::req::kSyncLeaveList> {
    LINFO_RECORD_EMPTY("syncLeaveList")
};
struct LInfoReqAddQList : LInfoRequestOf<linfo::req::kAddQList> {
    uint32_t sid = 0;  ///< the channel number
    uint32_t tid = 0;  ///< the entry's tid, sent with the sid
    LINFO_RECORD(LInfoReqAddQList, "addQList", sid, tid)
};
struct LInfoReqRemoveQList : LInfoRequestOf<linfo::req::kRemoveQList> {
    uint32_t sid = 0;  ///< the channel number
    uint32_t tid = 0;  ///< the entry's tid, sent with the sid
    LINFO_RECORD(LInfoReqRemoveQList, "removeQList", sid, tid)
};
struct LInfoReqAddFavor : LInfoRequestOf<linfo::req::kAddFavor> {
    uint32_t sid = 0;    ///< the channel number
    uint32_t value = 0;  ///< the favourite's value, sent with the add request
    LINFO_RECORD(LInfoReqAddFavor, "addFavor", sid, value)
};
struct LInfoReqRemoveFavor : LInfoRequestOf<linfo::req::kRemoveFavor> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqRemoveFavor, "removeFavor", sid)
};
struct LInfoReqChangeSidRemarkName : LInfoRequestOf<linfo::req::kChangeSidRemarkName> {
    uint32_t first = 0;     ///< sent as the request's first value
    uint32_t sid = 0;       ///< the channel number
    std::u16string remark;  ///< the remark name shown for the channel
    LINFO_RECORD(LInfoReqChangeSidRemarkName, "changeSidRemarkName", first, sid, remark)
};
struct LInfoReqSyncMList : LInfoRequestOf<linfo::req::kSyncMList> {
    LINFO_RECORD_EMPTY("syncMList")
};
struct LInfoReqGetGuildInfo : LInfoRequestOf<linfo::req::kGetGuildInfo> {
    uint32_t uid = 0;  ///< the user whose guild information is asked for
    LINFO_RECORD(LInfoReqGetGuildInfo, "getGuildInfo", uid)
};
struct LInfoReqLeaveGuild : LInfoRequestOf<linfo::req::kLeaveGuild> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqLeaveGuild, "leaveGuild", sid)
};
struct LInfoReqSettleGuild : LInfoRequestOf<linfo::req::kSettleGuild> {
    uint32_t value = 0;  ///< sent with the settle request
    uint32_t sid = 0;    ///< the channel number
    LINFO_RECORD(LInfoReqSettleGuild, "settleGuild", value, sid)
};
struct LInfoReqGetSessionInfo : LInfoRequestOf<linfo::req::kGetSessionInfo> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqGetSessionInfo, "getSessionInfo", sid)
};

// ---- own profile --------------------------------------------------------------
struct LInfoReqSyncUInfo : LInfoRequestOf<linfo::req::kSyncUInfo> {
    uint32_t uid = 0;  ///< the user whose profile is fetched
    LINFO_RECORD(LInfoReqSyncUInfo, "syncUInfo", uid)
};
/// The update message is built by the user interface and sent unchanged.
struct LInfoReqUpdateUInfo : LInfoRequestOf<linfo::req::kUpdateUInfo> {
    uint32_t uid = 0;                            ///< the own uid
    const sox::Marshallable* message = nullptr;  ///< the update message (a PropSet-based message); only read
    LINFO_RECORD(LInfoReqUpdateUInfo, "updateUInfo", uid, message)
};
struct LInfoReqSetImid : LInfoRequestOf<linfo::req::kSetImid> {
    uint32_t imid = 0;  ///< written to the user-info column dwImid; nothing is sent
    LINFO_RECORD(LInfoReqSetImid, "setImid", imid)
};

// ---- PIP services -------------------------------------------------------------
struct LInfoReqPipRefreshUser : LInfoRequestOf<linfo::req::kPipRefreshUser> {
    uint32_t user = 0;  ///< the PIP user's number
    LINFO_RECORD(LInfoReqPipRefreshUser, "refreshUser", user)
};
struct LInfoReqPipDestroyUser : LInfoRequestOf<linfo::req::kPipDestroyUser> {
    uint32_t user = 0;  ///< the PIP user's number
    LINFO_RECORD(LInfoReqPipDestroyUser, "destroyUser", user)
};
struct LInfoReqPipAllocateChannel : LInfoRequestOf<linfo::req::kPipAllocateChannel> {
    std::u16string name;  ///< the channel name asked for
    LINFO_RECORD(LInfoReqPipAllocateChannel, "allocateChannel", name)
};
/// The first text is not used.
struct LInfoReqPipAllocateChannel2 : LInfoRequestOf<linfo::req::kPipAllocateChannel2> {
    std::u16string text1;  ///< not used
    std::u16string text2;  ///< the channel name asked for
    std::u16string text3;  ///< the text sent with it
    LINFO_RECORD(LInfoReqPipAllocateChannel2, "allocateChannel2", text1, text2, text3)
};
struct LInfoReqPipRefreshChannel : LInfoRequestOf<linfo::req::kPipRefreshChannel> {
    uint32_t channel = 0;  ///< the PIP channel's number
    LINFO_RECORD(LInfoReqPipRefreshChannel, "refreshChannel", channel)
};
struct LInfoReqPipReleaseChannelName : LInfoRequestOf<linfo::req::kPipReleaseChannelName> {
    uint32_t number = 0;  ///< the PIP channel's number
    std::u16string name;  ///< the name to release
    LINFO_RECORD(LInfoReqPipReleaseChannelName, "releaseChannelName", number, name)
};
struct LInfoReqPipDestroyChannel : LInfoRequestOf<linfo::req::kPipDestroyChannel> {
    uint32_t channel = 0;  ///< the PIP channel's number
    LINFO_RECORD(LInfoReqPipDestroyChannel, "destroyChannel", channel)
};
struct LInfoReqPipAuthToken : LInfoRequestOf<linfo::req::kPipAuthToken> {
    std::string bytes;  ///< the token request's bytes, sent as they are
    LINFO_RECORD(LInfoReqPipAuthToken, "sendAuthTokenReq", bytes)
};
struct LInfoReqPipGetInfoGeneric : LInfoRequestOf<linfo::req::kPipGetInfoGeneric> {
    std::string bytes;  ///< the query's bytes, sent as they are
    LINFO_RECORD(LInfoReqPipGetInfoGeneric, "getInfoGeneric", bytes)
};
struct LInfoReqPipSetInfoGeneric : LInfoRequestOf<linfo::req::kPipSetInfoGeneric> {
    std::string bytes;  ///< the information's bytes, sent as they are
    LINFO_RECORD(LInfoReqPipSetInfoGeneric, "setInfoGeneric", bytes)
};
struct LInfoReqPipRegisterUser : LInfoRequestOf<linfo::req::kPipRegisterUser> {
    std::u16string text1;  ///< the first text of the registration
    std::u16string text2;  ///< the second text of the registration
    LINFO_RECORD(LInfoReqPipRegisterUser, "registerUser", text1, text2)
};

// ---- components and templates -------------------------------------------------
struct LInfoComponentItem {
    uint32_t number = 0;  ///< the component's number
    std::string text;     ///< the component's text (bytes)
    LINFO_RECORD(LInfoComponentItem, "componentItem", number, text)
};
struct LInfoReqGetComponentInfo : LInfoRequestOf<linfo::req::kGetComponentInfo> {
    const std::vector<LInfoComponentItem>* items = nullptr;  ///< the components asked about; only read
    uint32_t unused1 = 0;                                    ///< not used
    uint32_t unused2 = 0;                                    ///< not used
    LINFO_RECORD(LInfoReqGetComponentInfo, "getComponentInfo", items, unused1, unused2)
};
struct LInfoReqGetTemplateInfo : LInfoRequestOf<linfo::req::kGetTemplateInfo> {
    uint32_t first = 0;                 ///< sent as the request's first value
    uint32_t second = 0;                ///< sent as the request's second value
    const std::string* text = nullptr;  ///< sent as the request's text; only read
    uint32_t third = 0;                 ///< sent as the request's third value
    LINFO_RECORD(LInfoReqGetTemplateInfo, "getTemplateInfo", first, second, text, third)
};
struct LInfoReqComponentDownload : LInfoRequestOf<linfo::req::kComponentDownload> {
    uint32_t first = 0;   ///< sent as the request's first value
    uint32_t second = 0;  ///< sent as the request's second value
    uint16_t third = 0;   ///< sent as the request's third value
    uint32_t fourth = 0;  ///< sent as the request's fourth value
    LINFO_RECORD(LInfoReqComponentDownload, "componentDownload", first, second, third, fourth)
};
struct LInfoReqComponentDownload2 : LInfoRequestOf<linfo::req::kComponentDownload2> {
    uint32_t first = 0;   ///< sent as the request's first value
    uint32_t second = 0;  ///< sent as the request's second value
    uint8_t third = 0;    ///< sent as the request's third value
    uint32_t fourth = 0;  ///< sent as the request's fourth value
    LINFO_RECORD(LInfoReqComponentDownload2, "componentDownload2", first, second, third, fourth)
};

// ---- account services ---------------------------------------------------------
struct LInfoReqAirTicketGetSid : LInfoRequestOf<linfo::req::kAirTicketGetSid> {
    uint32_t value = 0;  ///< the air ticket to look the sid up for
    LINFO_RECORD(LInfoReqAirTicketGetSid, "airTicketGetSid", value)
};
struct LInfoReqAirTicketBatchGetSid : LInfoRequestOf<linfo::req::kAirTicketBatchGetSid> {
    const std::vector<uint32_t>* values = nullptr;  ///< the air tickets; only read
    LINFO_RECORD(LInfoReqAirTicketBatchGetSid, "airTicketBatchGetSid", values)
};
/// A non-zero flag sends through the anti-service path.
struct LInfoReqPushDataToServer : LInfoRequestOf<linfo::req::kPushDataToServer> {
    const std::string* key = nullptr;   ///< the data's key; it also chooses the service
    const std::string* data = nullptr;  ///< the data to push
    uint8_t flag = 0;                   ///< non-zero: through the anti-service path
    LINFO_RECORD(LInfoReqPushDataToServer, "pushDataToServer", key, data, flag)
};
/// The packed bytes of an open-link packet, sent as they are.
struct LInfoReqSendXJOpenLinkMsg : LInfoRequestOf<linfo::req::kSendXJOpenLinkMsg> {
    const std::string* packet = nullptr;  ///< the packed bytes, sent as they are
    LINFO_RECORD(LInfoReqSendXJOpenLinkMsg, "sendXJOpenLinkMsg", packet)
};
struct LInfoReqCheckBeginner : LInfoRequestOf<linfo::req::kCheckBeginner> {
    LINFO_RECORD_EMPTY("checkBeginner")
};
struct LInfoReqSendServiceText : LInfoRequestOf<linfo::req::kSendServiceText> {
    const std::string* text = nullptr;  ///< the text to send
    LINFO_RECORD(LInfoReqSendServiceText, "sendServiceText", text)
};
struct LInfoReqGetOnlineStatus : LInfoRequestOf<linfo::req::kGetOnlineStatus> {
    const std::string* text = nullptr;  ///< sent with the own uid
    LINFO_RECORD(LInfoReqGetOnlineStatus, "getOnlineStatus", text)
};
struct LInfoReqKickSomeClient : LInfoRequestOf<linfo::req::kKickSomeClient> {
    const std::string* first = nullptr;   ///< the first text naming the client
    const std::string* second = nullptr;  ///< the second text naming the client
    LINFO_RECORD(LInfoReqKickSomeClient, "kickSomeClient", first, second)
};
struct LInfoReqGetQuerySafetyLevel : LInfoRequestOf<linfo::req::kGetQuerySafetyLevel> {
    uint32_t value = 0;  ///< sent as the request's value
    LINFO_RECORD(LInfoReqGetQuerySafetyLevel, "getQuerySafetyLevel", value)
};

// ---- roaming configuration ----------------------------------------------------
struct LInfoReqSyncRoamConfig : LInfoRequestOf<linfo::req::kSyncRoamConfig> {
    uint32_t item = 0;  ///< the roaming item's number
    LINFO_RECORD(LInfoReqSyncRoamConfig, "syncRoamConfig", item)
};
struct LInfoReqSetRoamConfig : LInfoRequestOf<linfo::req::kSetRoamConfig> {
    uint32_t item = 0;                  ///< the roaming item's number
    const std::string* text = nullptr;  ///< the item's new text
    LINFO_RECORD(LInfoReqSetRoamConfig, "setRoamConfig", item, text)
};
struct LInfoReqSetRoamConfig2 : LInfoRequestOf<linfo::req::kSetRoamConfig2> {
    uint32_t first = 0;                 ///< sent as the request's first value
    uint32_t second = 0;                ///< sent as the request's second value
    uint64_t value = 0;                 ///< at the next 8-byte boundary
    const std::string* text = nullptr;  ///< the item's new text
    LINFO_RECORD(LInfoReqSetRoamConfig2, "setRoamConfig2", first, second, value, text)
};
