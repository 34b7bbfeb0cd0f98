/*
 * Connects user-interface requests to the managers. The constructor registers one small function
 * per record type under that type's kId; dispatch() looks up the id of an incoming record, and the
 * handler it finds casts the record to its full type and calls the function. The functions keep no
 * state and fetch their target from the context on each call. A new request therefore needs both a
 * function and an on<> line in the constructor; without that line its id is ignored.
 */
#include "frame/LInfoReqHandler.h"

#include "LInfoContext.h"
#include "LInfoLog.h"
#include "account/LInfoUserMgr.h"
#include "frame/LInfoNotifier.h"
#include "lists/LInfoGuildMgr.h"
#include "lists/LInfoQlistMgr.h"
#include "lists/LInfoSlistMgr.h"
#include "misc/LInfoMiscMgr.h"
#include "pip/LInfoPipMgr.h"
#include "logininfo/LInfoRequests.h"
#include "store/LInfoDCHelper.h"

namespace {

// One function per request id: it reads the record's fields and calls the
// target operation with them.

void prepareCheck(LInfoContext& c, const LInfoReqPrepareCheck& r) { c.userMgr()->prepareCheck(r.sid); }
void applyGuild(LInfoContext& c, const LInfoReqApplyGuild& r) { c.userMgr()->applyGuild(r.sid, r.reason); }
void inviteCodeApply(LInfoContext& c, const LInfoReqInviteCodeApply& r) { c.userMgr()->inviteCodeApply(r.sid, r.code); }
// The record has no field that the call needs, so the parameter is unnamed. Its type still
// matters, because on<> takes the id from it.
void applyList(LInfoContext& c, const LInfoReqApplyList&) { c.userMgr()->applyList(); }
void abandon(LInfoContext& c, const LInfoReqAbandon& r) { c.userMgr()->abandon(r.sid); }
void syncLeaveList(LInfoContext& c, const LInfoReqSyncLeaveList&) { c.guildMgr()->syncLeaveList(); }
void addQList(LInfoContext& c, const LInfoReqAddQList& r) { c.qlistMgr()->addQList(r.sid, r.tid); }
void removeQList(LInfoContext& c, const LInfoReqRemoveQList& r) { c.qlistMgr()->removeQList(r.sid, r.tid); }
void addFavor(LInfoContext& c, const LInfoReqAddFavor& r) { c.slistMgr()->addFavor(r.sid, r.value); }
void removeFavor(LInfoContext& c, const LInfoReqRemoveFavor& r) { c.slistMgr()->removeFavor(r.sid); }
void changeSidRemarkName(LInfoContext& c, const LInfoReqChangeSidRemarkName& r) {
    c.slistMgr()->changeSidRemarkName(r.first, r.sid, r.remark);
}
void syncUInfo(LInfoContext& c, const LInfoReqSyncUInfo& r) { c.userMgr()->syncUInfo(r.uid); }
// The update message comes from the user interface; without one there is
// nothing to send.
void updateUInfo(LInfoContext& c, const LInfoReqUpdateUInfo& r) {
    if (r.message) c.userMgr()->updateUInfo(r.uid, *r.message);
}
// Goes straight to the store; no manager takes part.
void setImid(LInfoContext& c, const LInfoReqSetImid& r) { c.store()->setImid(r.imid); }
void syncMList(LInfoContext& c, const LInfoReqSyncMList&) { c.slistMgr()->syncMList(); }
void getGuildInfo(LInfoContext& c, const LInfoReqGetGuildInfo& r) { c.guildMgr()->getGuildInfo(r.uid); }
// A channel that has a database of its own is not left or settled from here:
// the host hears of it instead.
void leaveGuild(LInfoContext& c, const LInfoReqLeaveGuild& r) {
    // The store is asked anew for each request, so the path depends on what it knows at that
    // moment. Just one of the two paths runs: either the host gets an event or the guild manager
    // gets the request.
    if (c.store()->hasDatabase(r.sid)) {
        c.notifier()->notifyChannelHasDatabase(r.sid, 0);
    } else {
        c.guildMgr()->leaveGuild(r.sid);
    }
}
void settleGuild(LInfoContext& c, const LInfoReqSettleGuild& r) {
    if (c.store()->hasDatabase(r.sid)) {
        c.notifier()->notifyChannelHasDatabase(r.sid, 1);
    } else {
        // Mind the order: the value goes before the sid here, while calls such as applyGuild start
        // with the sid.
        c.guildMgr()->settleGuild(r.value, r.sid);
    }
}
void getSessionInfo(LInfoContext& c, const LInfoReqGetSessionInfo& r) { c.slistMgr()->getSessionInfo(r.sid); }

// ---- PIP services
void pipRefreshUser(LInfoContext& c, const LInfoReqPipRefreshUser& r) { c.pipMgr()->refreshUser(r.user); }
void pipDestroyUser(LInfoContext& c, const LInfoReqPipDestroyUser& r) { c.pipMgr()->destroyUser(r.user); }
void pipAllocateChannel(LInfoContext& c, const LInfoReqPipAllocateChannel& r) { c.pipMgr()->allocateChannel(r.name); }
// The number of arguments picks the overload of allocateChannel: one name in the function above,
// two texts here. The two record types have ids of their own, so each needs its own function.
void pipAllocateChannel2(LInfoContext& c, const LInfoReqPipAllocateChannel2& r) {
    c.pipMgr()->allocateChannel(r.text2, r.text3);
}
void pipRefreshChannel(LInfoContext& c, const LInfoReqPipRefreshChannel& r) { c.pipMgr()->refreshChannel(r.channel); }
void pipReleaseChannelName(LInfoContext& c, const LInfoReqPipReleaseChannelName& r) {
    c.pipMgr()->releaseChannelName(r.name, r.number);
}
void pipDestroyChannel(LInfoContext& c, const LInfoReqPipDestroyChannel& r) { c.pipMgr()->destroyChannel(r.channel); }
void pipAuthToken(LInfoContext& c, const LInfoReqPipAuthToken& r) { c.pipMgr()->sendAuthTokenReq(r.bytes); }
void pipGetInfoGeneric(LInfoContext& c, const LInfoReqPipGetInfoGeneric& r) { c.pipMgr()->getInfoGeneric(r.bytes); }
void pipSetInfoGeneric(LInfoContext& c, const LInfoReqPipSetInfoGeneric& r) { c.pipMgr()->setInfoGeneric(r.bytes); }
void pipRegisterUser(LInfoContext& c, const LInfoReqPipRegisterUser& r) { c.pipMgr()->registerUser(r.text1, r.text2); }

// ---- misc services: texts, lists and keys come by pointer; a record whose
// pointer is null has nothing to send and is dropped.
void getComponentInfo(LInfoContext& c, const LInfoReqGetComponentInfo& r) {
    // Only a null pointer is dropped. A list that is present but empty still goes to the manager.
    if (r.items) c.miscMgr()->getComponentInfo(*r.items);
}
void getTemplateInfo(LInfoContext& c, const LInfoReqGetTemplateInfo& r) {
    // The text stands between the second and third numbers in the call, so the record's fields are
    // not passed in their numbered order.
    if (r.text) c.miscMgr()->getTemplateInfo(r.first, r.second, *r.text, r.third);
}
void componentDownload(LInfoContext& c, const LInfoReqComponentDownload& r) {
    // Nothing is dereferenced here, so there is no null test and the request goes on whatever
    // values the fields hold.
    c.miscMgr()->componentDownload(r.first, r.second, r.third, r.fourth);
}
void componentDownload2(LInfoContext& c, const LInfoReqComponentDownload2& r) {
    c.miscMgr()->componentDownload2(r.first, r.second, r.third, r.fourth);
}
void airTicketGetSid(LInfoContext& c, const LInfoReqAirTicketGetSid& r) { c.miscMgr()->airTicketGetSid(r.value); }
void airTicketBatchGetSid(LInfoContext& c, const LInfoReqAirTicketBatchGetSid& r) {
    if (r.values) c.miscMgr()->airTicketBatchGetSid(*r.values);
}
void pushDataToServer(LInfoContext& c, const LInfoReqPushDataToServer& r) {
    // Both pointers are tested before either is used, so a record with a key but no data is
    // dropped as a whole. The flag is a number in the record and becomes a bool here: 0 gives
    // false, 1 or 2 gives true.
    if (r.key && r.data) c.miscMgr()->pushDataToServer(*r.key, *r.data, r.flag != 0);
}
void sendXJOpenLinkMsg(LInfoContext& c, const LInfoReqSendXJOpenLinkMsg& r) {
    if (r.packet) c.miscMgr()->sendXJOpenLinkMsg(*r.packet);
}
void checkBeginner(LInfoContext& c, const LInfoReqCheckBeginner&) { c.miscMgr()->checkBeginner(); }
void sendServiceText(LInfoContext& c, const LInfoReqSendServiceText& r) {
    if (r.text) c.miscMgr()->sendServiceText(*r.text);
}
void getOnlineStatus(LInfoContext& c, const LInfoReqGetOnlineStatus& r) {
    if (r.text) c.miscMgr()->getOnlineStatus(*r.text);
}
void kickSomeClient(LInfoContext& c, const LInfoReqKickSomeClient& r) {
    // One null pointer is enough to drop the request; the manager is not called with half of the
    // pair.
    if (r.first && r.second) c.miscMgr()->kickSomeClient(*r.first, *r.second);
}
void getQuerySafetyLevel(LInfoContext& c, const LInfoReqGetQuerySafetyLevel& r) {
    c.miscMgr()->getQuerySafetyLevel(r.value);
}
void syncRoamConfig(LInfoContext& c, const LInfoReqSyncRoamConfig& r) { c.miscMgr()->syncRoamConfig(r.item); }
void setRoamConfig(LInfoContext& c, const LInfoReqSetRoamConfig& r) {
    // The item is handed on untested and only the text decides whether the call is made. An empty
    // text that is present still reaches the manager.
    if (r.text) c.miscMgr()->setRoamConfig(r.item, *r.text);
}
void setRoamConfig2(LInfoContext& c, const LInfoReqSetRoamConfig2& r) {
    if (r.text) c.miscMgr()->setRoamConfig2(r.first, r.second, r.value, *r.text);
}

}  // namespace

// Fn is a template argument, so the lambda needs no capture and each registration gets a function
// of its own. The signature ties the function to its record: on<LInfoReqAbandon, &applyList>()
// would not compile, because applyList takes another record type.
template <class Record, void (*Fn)(LInfoContext&, const Record&)>
void LInfoReqHandler::on() {
    m_handlers.add(Record::kId, [](LInfoReqHandler& self, const LInfoRequest* record) {
        // The cast is valid because this handler is registered under Record::kId and so runs only
        // for a record with that id. Nothing checks the real type at run time, so whoever builds a
        // record must give it the id of its own type.
        Fn(*self.m_pContext, *static_cast<const Record*>(record));
    });
}

// The context is only stored here, not used, so its managers need not exist yet. They must be in
// place by the first dispatch that reaches them.
LInfoReqHandler::LInfoReqHandler(LInfoContext* context) : m_pContext(context) {
    on<LInfoReqPrepareCheck, &prepareCheck>();
    on<LInfoReqApplyGuild, &applyGuild>();
    on<LInfoReqInviteCodeApply, &inviteCodeApply>();
    on<LInfoReqApplyList, &applyList>();
    on<LInfoReqAbandon, &abandon>();
    on<LInfoReqSyncLeaveList, &syncLeaveList>();
    on<LInfoReqAddQList, &addQList>();
    on<LInfoReqRemoveQList, &removeQList>();
    on<LInfoReqAddFavor, &addFavor>();
    on<LInfoReqRemoveFavor, &removeFavor>();
    on<LInfoReqChangeSidRemarkName, &changeSidRemarkName>();
    on<LInfoReqSyncUInfo, &syncUInfo>();
    on<LInfoReqUpdateUInfo, &updateUInfo>();
    on<LInfoReqSetImid, &setImid>();
    on<LInfoReqSyncMList, &syncMList>();
    on<LInfoReqGetGuildInfo, &getGuildInfo>();
    on<LInfoReqLeaveGuild, &leaveGuild>();
    on<LInfoReqSettleGuild, &settleGuild>();
    on<LInfoReqGetSessionInfo, &getSessionInfo>();
    on<LInfoReqPipRefreshUser, &pipRefreshUser>();
    on<LInfoReqPipDestroyUser, &pipDestroyUser>();
    on<LInfoReqPipAllocateChannel, &pipAllocateChannel>();
    on<LInfoReqPipAllocateChannel2, &pipAllocateChannel2>();
    on<LInfoReqPipRefreshChannel, &pipRefreshChannel>();
    on<LInfoReqPipReleaseChannelName, &pipReleaseChannelName>();
    on<LInfoReqPipDestroyChannel, &pipDestroyChannel>();
    on<LInfoReqPipAuthToken, &pipAuthToken>();
    on<LInfoReqPipGetInfoGeneric, &pipGetInfoGeneric>();
    on<LInfoReqPipSetInfoGeneric, &pipSetInfoGeneric>();
    on<LInfoReqPipRegisterUser, &pipRegisterUser>();
    on<LInfoReqGetComponentInfo, &getComponentInfo>();
    on<LInfoReqGetTemplateInfo, &getTemplateInfo>();
    on<LInfoReqComponentDownload, &componentDownload>();
    on<LInfoReqComponentDownload2, &componentDownload2>();
    on<LInfoReqAirTicketGetSid, &airTicketGetSid>();
    on<LInfoReqAirTicketBatchGetSid, &airTicketBatchGetSid>();
    on<LInfoReqPushDataToServer, &pushDataToServer>();
    on<LInfoReqSendXJOpenLinkMsg, &sendXJOpenLinkMsg>();
    on<LInfoReqCheckBeginner, &checkBeginner>();
    on<LInfoReqSendServiceText, &sendServiceText>();
    on<LInfoReqGetOnlineStatus, &getOnlineStatus>();
    on<LInfoReqKickSomeClient, &kickSomeClient>();
    on<LInfoReqGetQuerySafetyLevel, &getQuerySafetyLevel>();
    on<LInfoReqSyncRoamConfig, &syncRoamConfig>();
    on<LInfoReqSetRoamConfig, &setRoamConfig>();
    on<LInfoReqSetRoamConfig2, &setRoamConfig2>();
    // Runs after the last registration, so a new on<> line belongs above it.
    m_handlers.balance();
}

LInfoReqHandler::~LInfoReqHandler() { linfo::log<"LInfoReqHandler::~LInfoReqHandler">(); }

void LInfoReqHandler::dispatch(const LInfoRequest* record) {
    if (!record) return;
    // The id is read through the common base, before the full type is known. The handler runs to
    // its end before dispatch() returns, so the record and what it points to must stay alive for
    // that time. Nothing is caught here: an exception from a manager goes on to the caller.
    if (auto handler = m_handlers.find(record->id)) handler(*this, record);
}
