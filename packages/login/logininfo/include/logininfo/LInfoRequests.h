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

/// The common head of every request record: its id.
/// The common head of every request record.
struct LInfoRequest {
    uint32_t id;  ///< the request id (linfo::req); names the record's layout
};

/// A request record of id `Id`, its id already set.
template <uint32_t Id>
struct LInfoRequestOf : LInfoRequest {
    static constexpr uint32_t kId = Id;  ///< the record's id (linfo::req)
    /// A record of id `Id`, every field at its default.
    constexpr LInfoRequestOf() : LInfoRequest{Id} {}
};

// ---- guild applications -----------------------------------------------------
/// Checks beforehand whether the user may apply to join channel `sid`'s guild; answered by \ref
/// LInfoEvtPreCheckApplyRes.
struct LInfoReqPrepareCheck : LInfoRequestOf<linfo::req::kPrepareCheck> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqPrepareCheck, "prepareCheck", sid)
};
/// Applies to join channel `sid`'s guild with a reason: \ref LInfoEvtApplyGuild
/// comes at once, \ref LInfoEvtApplyRes with the answer.
struct LInfoReqApplyGuild : LInfoRequestOf<linfo::req::kApplyGuild> {
    uint32_t sid = 0;       ///< the channel number
    std::u16string reason;  ///< the reason shown to the channel's administrators
    LINFO_RECORD(LInfoReqApplyGuild, "applyGuild", sid, reason)
};
/// Applies to join channel `sid`'s guild with an invitation code; answered by \ref LInfoEvtInviteCodeApplyRes.
struct LInfoReqInviteCodeApply : LInfoRequestOf<linfo::req::kInviteCodeApply> {
    uint32_t sid = 0;     ///< the channel number
    std::u16string code;  ///< the invitation code
    LINFO_RECORD(LInfoReqInviteCodeApply, "inviteCodeApply", sid, code)
};
/// Asks for the user's open guild applications; answered by \ref LInfoEvtApplyList.
struct LInfoReqApplyList : LInfoRequestOf<linfo::req::kApplyList> {
    LINFO_RECORD_EMPTY("applyList")
};
/// Withdraws the user's application to channel `sid`'s guild; answered by
/// \ref LInfoEvtApplyList with the applications left.
struct LInfoReqAbandon : LInfoRequestOf<linfo::req::kAbandon> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqAbandon, "abandon", sid)
};

// ---- channel lists ------------------------------------------------------------
/// Asks for the channels the user has left; answered by \ref LInfoEvtLeaveList.
struct LInfoReqSyncLeaveList : LInfoRequestOf<linfo::req::kSyncLeaveList> {
    LINFO_RECORD_EMPTY("syncLeaveList")
};
/// Adds channel `sid` to the quick list (tblLoginQList).
struct LInfoReqAddQList : LInfoRequestOf<linfo::req::kAddQList> {
    uint32_t sid = 0;  ///< the channel number
    uint32_t tid = 0;  ///< the entry's tid, sent with the sid
    LINFO_RECORD(LInfoReqAddQList, "addQList", sid, tid)
};
/// Removes channel `sid` from the quick list (tblLoginQList).
struct LInfoReqRemoveQList : LInfoRequestOf<linfo::req::kRemoveQList> {
    uint32_t sid = 0;  ///< the channel number
    uint32_t tid = 0;  ///< the entry's tid, sent with the sid
    LINFO_RECORD(LInfoReqRemoveQList, "removeQList", sid, tid)
};
/// Adds channel `sid` to the favourites (tblLoginSList).
struct LInfoReqAddFavor : LInfoRequestOf<linfo::req::kAddFavor> {
    uint32_t sid = 0;    ///< the channel number
    uint32_t value = 0;  ///< the favourite's value, sent with the add request
    LINFO_RECORD(LInfoReqAddFavor, "addFavor", sid, value)
};
/// Removes channel `sid` from the favourites (tblLoginSList).
struct LInfoReqRemoveFavor : LInfoRequestOf<linfo::req::kRemoveFavor> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqRemoveFavor, "removeFavor", sid)
};
/// Sets the remark name shown for channel `sid` in the favourites.
struct LInfoReqChangeSidRemarkName : LInfoRequestOf<linfo::req::kChangeSidRemarkName> {
    uint32_t first = 0;     ///< sent as the request's first value
    uint32_t sid = 0;       ///< the channel number
    std::u16string remark;  ///< the remark name shown for the channel
    LINFO_RECORD(LInfoReqChangeSidRemarkName, "changeSidRemarkName", first, sid, remark)
};
/// Fetches the guilds the user is a member of into tblLoginGuild.
struct LInfoReqSyncMList : LInfoRequestOf<linfo::req::kSyncMList> {
    LINFO_RECORD_EMPTY("syncMList")
};
/// Asks for user `uid`'s guild information; answered by \ref LInfoEvtGuildInfo.
struct LInfoReqGetGuildInfo : LInfoRequestOf<linfo::req::kGetGuildInfo> {
    uint32_t uid = 0;  ///< the user whose guild information is asked for
    LINFO_RECORD(LInfoReqGetGuildInfo, "getGuildInfo", uid)
};
/// Leaves channel `sid`'s guild; answered by \ref LInfoEvtLeaveGuild, or refused with \ref LInfoEvtChannelHasDatabase.
struct LInfoReqLeaveGuild : LInfoRequestOf<linfo::req::kLeaveGuild> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqLeaveGuild, "leaveGuild", sid)
};
/// Settles in channel `sid`'s guild; answered by \ref LInfoEvtSettleGuild, or refused with \ref
/// LInfoEvtChannelHasDatabase.
struct LInfoReqSettleGuild : LInfoRequestOf<linfo::req::kSettleGuild> {
    uint32_t value = 0;  ///< sent with the settle request
    uint32_t sid = 0;    ///< the channel number
    LINFO_RECORD(LInfoReqSettleGuild, "settleGuild", value, sid)
};
/// Asks for channel `sid`'s session information; answered by \ref LInfoEvtSessionInfo.
struct LInfoReqGetSessionInfo : LInfoRequestOf<linfo::req::kGetSessionInfo> {
    uint32_t sid = 0;  ///< the channel number
    LINFO_RECORD(LInfoReqGetSessionInfo, "getSessionInfo", sid)
};

// ---- own profile --------------------------------------------------------------
/// Fetches user `uid`'s profile into tblLoginUInfo; answered by \ref LInfoEvtUInfo.
struct LInfoReqSyncUInfo : LInfoRequestOf<linfo::req::kSyncUInfo> {
    uint32_t uid = 0;  ///< the user whose profile is fetched
    LINFO_RECORD(LInfoReqSyncUInfo, "syncUInfo", uid)
};
/// Updates the own profile; answered by \ref LInfoEvtUInfo or \ref LInfoEvtUpdateUInfoFailed.
/// The update message is built by the user interface and sent unchanged.
struct LInfoReqUpdateUInfo : LInfoRequestOf<linfo::req::kUpdateUInfo> {
    uint32_t uid = 0;                            ///< the own uid
    const sox::Marshallable* message = nullptr;  ///< the update message (a PropSet-based message); only read
    LINFO_RECORD(LInfoReqUpdateUInfo, "updateUInfo", uid, message)
};
/// Stores the user's IM id in tblLoginUInfo.
struct LInfoReqSetImid : LInfoRequestOf<linfo::req::kSetImid> {
    uint32_t imid = 0;  ///< written to the user-info column dwImid; nothing is sent
    LINFO_RECORD(LInfoReqSetImid, "setImid", imid)
};

// ---- PIP services -------------------------------------------------------------
/// Refreshes a PIP user; answered by \ref LInfoEvtPipRefreshUser.
struct LInfoReqPipRefreshUser : LInfoRequestOf<linfo::req::kPipRefreshUser> {
    uint32_t user = 0;  ///< the PIP user's number
    LINFO_RECORD(LInfoReqPipRefreshUser, "refreshUser", user)
};
/// Destroys a PIP user; answered by \ref LInfoEvtPipDestroyUser.
struct LInfoReqPipDestroyUser : LInfoRequestOf<linfo::req::kPipDestroyUser> {
    uint32_t user = 0;  ///< the PIP user's number
    LINFO_RECORD(LInfoReqPipDestroyUser, "destroyUser", user)
};
/// Allocates a PIP channel of a name; answered by \ref LInfoEvtPipAllocateChannel.
struct LInfoReqPipAllocateChannel : LInfoRequestOf<linfo::req::kPipAllocateChannel> {
    std::u16string name;  ///< the channel name asked for
    LINFO_RECORD(LInfoReqPipAllocateChannel, "allocateChannel", name)
};
/// Allocates a PIP channel of a name, in the second form; answered by \ref LInfoEvtPipAllocateChannel20. The first text
/// is not used. The first text is not used.
struct LInfoReqPipAllocateChannel2 : LInfoRequestOf<linfo::req::kPipAllocateChannel2> {
    std::u16string text1;  ///< not used
    std::u16string text2;  ///< the channel name asked for
    std::u16string text3;  ///< the text sent with it
    LINFO_RECORD(LInfoReqPipAllocateChannel2, "allocateChannel2", text1, text2, text3)
};
/// Refreshes a PIP channel; answered by \ref LInfoEvtPipRefreshChannel.
struct LInfoReqPipRefreshChannel : LInfoRequestOf<linfo::req::kPipRefreshChannel> {
    uint32_t channel = 0;  ///< the PIP channel's number
    LINFO_RECORD(LInfoReqPipRefreshChannel, "refreshChannel", channel)
};
/// Releases a PIP channel's name; answered by \ref LInfoEvtPipReleaseChannelName.
struct LInfoReqPipReleaseChannelName : LInfoRequestOf<linfo::req::kPipReleaseChannelName> {
    uint32_t number = 0;  ///< the PIP channel's number
    std::u16string name;  ///< the name to release
    LINFO_RECORD(LInfoReqPipReleaseChannelName, "releaseChannelName", number, name)
};
/// Destroys a PIP channel; answered by \ref LInfoEvtPipDestroyChannel.
struct LInfoReqPipDestroyChannel : LInfoRequestOf<linfo::req::kPipDestroyChannel> {
    uint32_t channel = 0;  ///< the PIP channel's number
    LINFO_RECORD(LInfoReqPipDestroyChannel, "destroyChannel", channel)
};
/// Sends an authentication token request; answered by \ref LInfoEvtAuthToken.
struct LInfoReqPipAuthToken : LInfoRequestOf<linfo::req::kPipAuthToken> {
    std::string bytes;  ///< the token request's bytes, sent as they are
    LINFO_RECORD(LInfoReqPipAuthToken, "sendAuthTokenReq", bytes)
};
/// Sends a generic information query; answered by \ref LInfoEvtGetInfoGeneric.
struct LInfoReqPipGetInfoGeneric : LInfoRequestOf<linfo::req::kPipGetInfoGeneric> {
    std::string bytes;  ///< the query's bytes, sent as they are
    LINFO_RECORD(LInfoReqPipGetInfoGeneric, "getInfoGeneric", bytes)
};
/// Sends generic information to store; answered by \ref LInfoEvtSetInfoGeneric.
struct LInfoReqPipSetInfoGeneric : LInfoRequestOf<linfo::req::kPipSetInfoGeneric> {
    std::string bytes;  ///< the information's bytes, sent as they are
    LINFO_RECORD(LInfoReqPipSetInfoGeneric, "setInfoGeneric", bytes)
};
/// Registers a user; answered by \ref LInfoEvtRegisterFenmarUdb.
struct LInfoReqPipRegisterUser : LInfoRequestOf<linfo::req::kPipRegisterUser> {
    std::u16string text1;  ///< the first text of the registration
    std::u16string text2;  ///< the second text of the registration
    LINFO_RECORD(LInfoReqPipRegisterUser, "registerUser", text1, text2)
};

// ---- components and templates -------------------------------------------------
/// One component of a \ref LInfoReqGetComponentInfo request.
struct LInfoComponentItem {
    uint32_t number = 0;  ///< the component's number
    std::string text;     ///< the component's text (bytes)
    LINFO_RECORD(LInfoComponentItem, "componentItem", number, text)
};
/// Asks about components; answered by \ref LInfoEvtZipComponentInfo.
struct LInfoReqGetComponentInfo : LInfoRequestOf<linfo::req::kGetComponentInfo> {
    const std::vector<LInfoComponentItem>* items = nullptr;  ///< the components asked about; only read
    uint32_t unused1 = 0;                                    ///< not used
    uint32_t unused2 = 0;                                    ///< not used
    LINFO_RECORD(LInfoReqGetComponentInfo, "getComponentInfo", items, unused1, unused2)
};
/// Asks for template information; answered by \ref LInfoEvtTemplateInfo.
struct LInfoReqGetTemplateInfo : LInfoRequestOf<linfo::req::kGetTemplateInfo> {
    uint32_t first = 0;                 ///< sent as the request's first value
    uint32_t second = 0;                ///< sent as the request's second value
    const std::string* text = nullptr;  ///< sent as the request's text; only read
    uint32_t third = 0;                 ///< sent as the request's third value
    LINFO_RECORD(LInfoReqGetTemplateInfo, "getTemplateInfo", first, second, text, third)
};
/// Asks for a component download; answered by \ref LInfoEvtComponentDownload.
struct LInfoReqComponentDownload : LInfoRequestOf<linfo::req::kComponentDownload> {
    uint32_t first = 0;   ///< sent as the request's first value
    uint32_t second = 0;  ///< sent as the request's second value
    uint16_t third = 0;   ///< sent as the request's third value
    uint32_t fourth = 0;  ///< sent as the request's fourth value
    LINFO_RECORD(LInfoReqComponentDownload, "componentDownload", first, second, third, fourth)
};
/// Asks for a component download in the second form (a byte for the third value); answered by \ref
/// LInfoEvtComponentDownload.
struct LInfoReqComponentDownload2 : LInfoRequestOf<linfo::req::kComponentDownload2> {
    uint32_t first = 0;   ///< sent as the request's first value
    uint32_t second = 0;  ///< sent as the request's second value
    uint8_t third = 0;    ///< sent as the request's third value
    uint32_t fourth = 0;  ///< sent as the request's fourth value
    LINFO_RECORD(LInfoReqComponentDownload2, "componentDownload2", first, second, third, fourth)
};

// ---- account services ---------------------------------------------------------
/// Looks up the channel of an air ticket; answered by \ref LInfoEvtAirTicketGetSid.
struct LInfoReqAirTicketGetSid : LInfoRequestOf<linfo::req::kAirTicketGetSid> {
    uint32_t value = 0;  ///< the air ticket to look the sid up for
    LINFO_RECORD(LInfoReqAirTicketGetSid, "airTicketGetSid", value)
};
/// Looks up the channels of several air tickets; answered by \ref LInfoEvtAirTicketBatchGetSid.
struct LInfoReqAirTicketBatchGetSid : LInfoRequestOf<linfo::req::kAirTicketBatchGetSid> {
    const std::vector<uint32_t>* values = nullptr;  ///< the air tickets; only read
    LINFO_RECORD(LInfoReqAirTicketBatchGetSid, "airTicketBatchGetSid", values)
};
/// Pushes keyed data to the server. A non-zero flag sends through the anti-service path.
/// A non-zero flag sends through the anti-service path.
struct LInfoReqPushDataToServer : LInfoRequestOf<linfo::req::kPushDataToServer> {
    const std::string* key = nullptr;   ///< the data's key; it also chooses the service
    const std::string* data = nullptr;  ///< the data to push
    uint8_t flag = 0;                   ///< non-zero: through the anti-service path
    LINFO_RECORD(LInfoReqPushDataToServer, "pushDataToServer", key, data, flag)
};
/// Sends an open-link packet: its packed bytes, as they are.
/// The packed bytes of an open-link packet, sent as they are.
struct LInfoReqSendXJOpenLinkMsg : LInfoRequestOf<linfo::req::kSendXJOpenLinkMsg> {
    const std::string* packet = nullptr;  ///< the packed bytes, sent as they are
    LINFO_RECORD(LInfoReqSendXJOpenLinkMsg, "sendXJOpenLinkMsg", packet)
};
/// Asks whether the account is a beginner's; answered by \ref LInfoEvtCheckBeginner.
struct LInfoReqCheckBeginner : LInfoRequestOf<linfo::req::kCheckBeginner> {
    LINFO_RECORD_EMPTY("checkBeginner")
};
/// Sends a text to the service.
struct LInfoReqSendServiceText : LInfoRequestOf<linfo::req::kSendServiceText> {
    const std::string* text = nullptr;  ///< the text to send
    LINFO_RECORD(LInfoReqSendServiceText, "sendServiceText", text)
};
/// Asks which of the account's clients are online; answered by \ref LInfoEvtGetOnlineSt.
struct LInfoReqGetOnlineStatus : LInfoRequestOf<linfo::req::kGetOnlineStatus> {
    const std::string* text = nullptr;  ///< sent with the own uid
    LINFO_RECORD(LInfoReqGetOnlineStatus, "getOnlineStatus", text)
};
/// Logs one of the account's other clients out; answered by \ref LInfoEvtKickSomeClient.
struct LInfoReqKickSomeClient : LInfoRequestOf<linfo::req::kKickSomeClient> {
    const std::string* first = nullptr;   ///< the first text naming the client
    const std::string* second = nullptr;  ///< the second text naming the client
    LINFO_RECORD(LInfoReqKickSomeClient, "kickSomeClient", first, second)
};
/// Asks for the account's safety level; answered by \ref LInfoEvtQuerySafetyLevel.
struct LInfoReqGetQuerySafetyLevel : LInfoRequestOf<linfo::req::kGetQuerySafetyLevel> {
    uint32_t value = 0;  ///< sent as the request's value
    LINFO_RECORD(LInfoReqGetQuerySafetyLevel, "getQuerySafetyLevel", value)
};

// ---- roaming configuration ----------------------------------------------------
/// Fetches a roaming configuration item; answered by \ref LInfoEvtSyncRoamingData.
struct LInfoReqSyncRoamConfig : LInfoRequestOf<linfo::req::kSyncRoamConfig> {
    uint32_t item = 0;  ///< the roaming item's number
    LINFO_RECORD(LInfoReqSyncRoamConfig, "syncRoamConfig", item)
};
/// Stores a roaming configuration item; answered by \ref LInfoEvtSetRoamingData.
struct LInfoReqSetRoamConfig : LInfoRequestOf<linfo::req::kSetRoamConfig> {
    uint32_t item = 0;                  ///< the roaming item's number
    const std::string* text = nullptr;  ///< the item's new text
    LINFO_RECORD(LInfoReqSetRoamConfig, "setRoamConfig", item, text)
};
/// Stores a roaming configuration item in the extended form; answered by \ref LInfoEvtSetRoamingData2.
struct LInfoReqSetRoamConfig2 : LInfoRequestOf<linfo::req::kSetRoamConfig2> {
    uint32_t first = 0;                 ///< sent as the request's first value
    uint32_t second = 0;                ///< sent as the request's second value
    uint64_t value = 0;                 ///< at the next 8-byte boundary
    const std::string* text = nullptr;  ///< the item's new text
    LINFO_RECORD(LInfoReqSetRoamConfig2, "setRoamConfig2", first, second, value, text)
};
