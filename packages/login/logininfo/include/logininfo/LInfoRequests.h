#pragma once

// User-interface request records, passed to ILoginProtoMod::onRequest. Each
// record begins with its uint32 id; the fields follow in record order.
// Numbers are passed by value, texts as UTF-16 strings, byte strings and
// lists by pointer where noted. A null pointer field makes the request do
// nothing. The record belongs to the caller and is only read.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "logininfo/LInfoIds.h"

namespace sox {
class Marshallable;
}

struct LInfoRequest {
    uint32_t id;
};

template <uint32_t Id>
struct LInfoRequestOf : LInfoRequest {
    static constexpr uint32_t kId = Id;
    constexpr LInfoRequestOf() : LInfoRequest{Id} {}
};

// ---- guild applications -----------------------------------------------------
struct LInfoReqPrepareCheck : LInfoRequestOf<linfo::req::kPrepareCheck> {
    uint32_t sid = 0;
};
struct LInfoReqApplyGuild : LInfoRequestOf<linfo::req::kApplyGuild> {
    uint32_t sid = 0;
    std::u16string reason;
};
struct LInfoReqInviteCodeApply : LInfoRequestOf<linfo::req::kInviteCodeApply> {
    uint32_t sid = 0;
    std::u16string code;
};
struct LInfoReqApplyList : LInfoRequestOf<linfo::req::kApplyList> {};
struct LInfoReqAbandon : LInfoRequestOf<linfo::req::kAbandon> {
    uint32_t sid = 0;
};

// ---- channel lists ------------------------------------------------------------
struct LInfoReqSyncLeaveList : LInfoRequestOf<linfo::req::kSyncLeaveList> {};
struct LInfoReqAddQList : LInfoRequestOf<linfo::req::kAddQList> {
    uint32_t sid = 0;
    uint32_t tid = 0;
};
struct LInfoReqRemoveQList : LInfoRequestOf<linfo::req::kRemoveQList> {
    uint32_t sid = 0;
    uint32_t tid = 0;
};
struct LInfoReqAddFavor : LInfoRequestOf<linfo::req::kAddFavor> {
    uint32_t sid = 0;
    uint32_t value = 0;
};
struct LInfoReqRemoveFavor : LInfoRequestOf<linfo::req::kRemoveFavor> {
    uint32_t sid = 0;
};
struct LInfoReqChangeSidRemarkName : LInfoRequestOf<linfo::req::kChangeSidRemarkName> {
    uint32_t first = 0;
    uint32_t sid = 0;
    std::u16string remark;
};
struct LInfoReqSyncMList : LInfoRequestOf<linfo::req::kSyncMList> {};
struct LInfoReqGetGuildInfo : LInfoRequestOf<linfo::req::kGetGuildInfo> {
    uint32_t uid = 0;
};
struct LInfoReqLeaveGuild : LInfoRequestOf<linfo::req::kLeaveGuild> {
    uint32_t sid = 0;
};
struct LInfoReqSettleGuild : LInfoRequestOf<linfo::req::kSettleGuild> {
    uint32_t value = 0;
    uint32_t sid = 0;
};
struct LInfoReqGetSessionInfo : LInfoRequestOf<linfo::req::kGetSessionInfo> {
    uint32_t sid = 0;
};

// ---- own profile --------------------------------------------------------------
struct LInfoReqSyncUInfo : LInfoRequestOf<linfo::req::kSyncUInfo> {
    uint32_t uid = 0;
};
// The update message is built by the user interface and sent unchanged.
struct LInfoReqUpdateUInfo : LInfoRequestOf<linfo::req::kUpdateUInfo> {
    uint32_t uid = 0;
    const sox::Marshallable* message = nullptr;
};
struct LInfoReqSetImid : LInfoRequestOf<linfo::req::kSetImid> {
    uint32_t imid = 0;
};

// ---- PIP services -------------------------------------------------------------
struct LInfoReqPipRefreshUser : LInfoRequestOf<linfo::req::kPipRefreshUser> {
    uint32_t user = 0;
};
struct LInfoReqPipDestroyUser : LInfoRequestOf<linfo::req::kPipDestroyUser> {
    uint32_t user = 0;
};
struct LInfoReqPipAllocateChannel : LInfoRequestOf<linfo::req::kPipAllocateChannel> {
    std::u16string name;
};
// The first text is not used.
struct LInfoReqPipAllocateChannel2 : LInfoRequestOf<linfo::req::kPipAllocateChannel2> {
    std::u16string text1;
    std::u16string text2;
    std::u16string text3;
};
struct LInfoReqPipRefreshChannel : LInfoRequestOf<linfo::req::kPipRefreshChannel> {
    uint32_t channel = 0;
};
struct LInfoReqPipReleaseChannelName : LInfoRequestOf<linfo::req::kPipReleaseChannelName> {
    uint32_t number = 0;
    std::u16string name;
};
struct LInfoReqPipDestroyChannel : LInfoRequestOf<linfo::req::kPipDestroyChannel> {
    uint32_t channel = 0;
};
struct LInfoReqPipAuthToken : LInfoRequestOf<linfo::req::kPipAuthToken> {
    std::string bytes;
};
struct LInfoReqPipGetInfoGeneric : LInfoRequestOf<linfo::req::kPipGetInfoGeneric> {
    std::string bytes;
};
struct LInfoReqPipSetInfoGeneric : LInfoRequestOf<linfo::req::kPipSetInfoGeneric> {
    std::string bytes;
};
struct LInfoReqPipRegisterUser : LInfoRequestOf<linfo::req::kPipRegisterUser> {
    std::u16string text1;
    std::u16string text2;
};

// ---- components and templates -------------------------------------------------
struct LInfoComponentItem {
    uint32_t number = 0;
    std::string text;
};
struct LInfoReqGetComponentInfo : LInfoRequestOf<linfo::req::kGetComponentInfo> {
    const std::vector<LInfoComponentItem>* items = nullptr;
    uint32_t unused1 = 0;
    uint32_t unused2 = 0;
};
struct LInfoReqGetTemplateInfo : LInfoRequestOf<linfo::req::kGetTemplateInfo> {
    uint32_t first = 0;
    uint32_t second = 0;
    const std::string* text = nullptr;
    uint32_t third = 0;
};
struct LInfoReqComponentDownload : LInfoRequestOf<linfo::req::kComponentDownload> {
    uint32_t first = 0;
    uint32_t second = 0;
    uint16_t third = 0;
    uint32_t fourth = 0;
};
struct LInfoReqComponentDownload2 : LInfoRequestOf<linfo::req::kComponentDownload2> {
    uint32_t first = 0;
    uint32_t second = 0;
    uint8_t third = 0;
    uint32_t fourth = 0;
};

// ---- account services ---------------------------------------------------------
struct LInfoReqAirTicketGetSid : LInfoRequestOf<linfo::req::kAirTicketGetSid> {
    uint32_t value = 0;
};
struct LInfoReqAirTicketBatchGetSid : LInfoRequestOf<linfo::req::kAirTicketBatchGetSid> {
    const std::vector<uint32_t>* values = nullptr;
};
// A non-zero flag sends through the anti-service path.
struct LInfoReqPushDataToServer : LInfoRequestOf<linfo::req::kPushDataToServer> {
    const std::string* key = nullptr;
    const std::string* data = nullptr;
    uint8_t flag = 0;
};
// The packed bytes of an open-link packet, sent as they are.
struct LInfoReqSendXJOpenLinkMsg : LInfoRequestOf<linfo::req::kSendXJOpenLinkMsg> {
    const std::string* packet = nullptr;
};
struct LInfoReqCheckBeginner : LInfoRequestOf<linfo::req::kCheckBeginner> {};
struct LInfoReqSendServiceText : LInfoRequestOf<linfo::req::kSendServiceText> {
    const std::string* text = nullptr;
};
struct LInfoReqGetOnlineStatus : LInfoRequestOf<linfo::req::kGetOnlineStatus> {
    const std::string* text = nullptr;
};
struct LInfoReqKickSomeClient : LInfoRequestOf<linfo::req::kKickSomeClient> {
    const std::string* first = nullptr;
    const std::string* second = nullptr;
};
struct LInfoReqGetQuerySafetyLevel : LInfoRequestOf<linfo::req::kGetQuerySafetyLevel> {
    uint32_t value = 0;
};

// ---- roaming configuration ----------------------------------------------------
struct LInfoReqSyncRoamConfig : LInfoRequestOf<linfo::req::kSyncRoamConfig> {
    uint32_t item = 0;
};
struct LInfoReqSetRoamConfig : LInfoRequestOf<linfo::req::kSetRoamConfig> {
    uint32_t item = 0;
    const std::string* text = nullptr;
};
struct LInfoReqSetRoamConfig2 : LInfoRequestOf<linfo::req::kSetRoamConfig2> {
    uint32_t first = 0;
    uint32_t second = 0;
    uint64_t value = 0;  // at the next 8-byte boundary
    const std::string* text = nullptr;
};
