#pragma once

// Event records that the module posts through ILoginProtoHost::postEvent.
// Each begins with its uint32 id; the fields follow in record order. Strings
// hold network-form text (UTF-8) or bytes. Pointer fields point into the
// decoded server message and are valid only during postEvent: a host that
// keeps the data copies it then.

#include <cstdint>
#include <string>
#include <vector>

#include "logininfo/LInfoIds.h"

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
// The profile of a user-info answer (sync or update).
struct LInfoEvtUInfo : LInfoEventOf<linfo::evt::kUInfo> {
    const PropSet* props = nullptr;
    uint32_t result = 0;
    uint32_t uid = 0;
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
