// The module's wiring: the one place that names both the frame and the
// managers. It builds the context's members and adds every route of the
// dispatchers: each answer row of the exchange table to its manager's
// operation, each user-interface request to the operation it asks for, and
// the host events to what they start.

#include <cstdint>

#include "account/LInfoUserMgr.h"
#include "frame/LInfoContext.h"
#include "frame/LInfoHostObserver.h"
#include "frame/LInfoNotifier.h"
#include "frame/LInfoReqHandler.h"
#include "frame/LInfoResHandler.h"
#include "frame/LInfoSender.h"
#include "frame/LInfoSession.h"
#include "lists/LInfoGuildMgr.h"
#include "lists/LInfoQlistMgr.h"
#include "lists/LInfoSlistMgr.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "misc/LInfoMiscMgr.h"
#include "pip/LInfoPipMgr.h"
#include "protocol/LInfoExchanges.h"
#include "store/LInfoDCHelper.h"

namespace {

template <class T>
void destroy(T*& member) {
    delete member;
    member = nullptr;
}

// ---- answers: the manager of each kind, found through the context.
template <class Mgr>
Mgr* manager(LInfoContext& c);
template <>
LInfoUserMgr* manager(LInfoContext& c) {
    return c.userMgr();
}
template <>
LInfoSlistMgr* manager(LInfoContext& c) {
    return c.slistMgr();
}
template <>
LInfoQlistMgr* manager(LInfoContext& c) {
    return c.qlistMgr();
}
template <>
LInfoGuildMgr* manager(LInfoContext& c) {
    return c.guildMgr();
}
template <>
LInfoMiscMgr* manager(LInfoContext& c) {
    return c.miscMgr();
}
template <>
LInfoPipMgr* manager(LInfoContext& c) {
    return c.pipMgr();
}

// Every row's operation takes the row's message.
LINFO_ANSWERS(LINFO_CHECK_ANSWER)

void addAnswerRoutes(LInfoResHandler& res) {
#define LINFO_ON(uri_, message_, manager_, operation_) \
    res.on<linfo::uri::uri_, message_, &manager_::operation_, &manager<manager_>>();
    LINFO_ANSWERS(LINFO_ON)
#undef LINFO_ON
    res.balance();
}

// ---- user-interface requests
// One function per request id: it reads the record's fields and calls the
// target operation with them.

void prepareCheck(LInfoContext& c, const LInfoReqPrepareCheck& r) { c.userMgr()->prepareCheck(r.sid); }
void applyGuild(LInfoContext& c, const LInfoReqApplyGuild& r) { c.userMgr()->applyGuild(r.sid, r.reason); }
void inviteCodeApply(LInfoContext& c, const LInfoReqInviteCodeApply& r) { c.userMgr()->inviteCodeApply(r.sid, r.code); }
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
void setImid(LInfoContext& c, const LInfoReqSetImid& r) { c.store()->setImid(r.imid); }
void syncMList(LInfoContext& c, const LInfoReqSyncMList&) { c.slistMgr()->syncMList(); }
void getGuildInfo(LInfoContext& c, const LInfoReqGetGuildInfo& r) { c.guildMgr()->getGuildInfo(r.uid); }
// A channel that has a database of its own is not left or settled from here:
// the host hears of it instead.
void leaveGuild(LInfoContext& c, const LInfoReqLeaveGuild& r) {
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
        c.guildMgr()->settleGuild(r.value, r.sid);
    }
}
void getSessionInfo(LInfoContext& c, const LInfoReqGetSessionInfo& r) { c.slistMgr()->getSessionInfo(r.sid); }

// ---- PIP services
void pipRefreshUser(LInfoContext& c, const LInfoReqPipRefreshUser& r) { c.pipMgr()->refreshUser(r.user); }
void pipDestroyUser(LInfoContext& c, const LInfoReqPipDestroyUser& r) { c.pipMgr()->destroyUser(r.user); }
void pipAllocateChannel(LInfoContext& c, const LInfoReqPipAllocateChannel& r) { c.pipMgr()->allocateChannel(r.name); }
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
    if (r.items) c.miscMgr()->getComponentInfo(*r.items);
}
void getTemplateInfo(LInfoContext& c, const LInfoReqGetTemplateInfo& r) {
    if (r.text) c.miscMgr()->getTemplateInfo(r.first, r.second, *r.text, r.third);
}
void componentDownload(LInfoContext& c, const LInfoReqComponentDownload& r) {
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
    if (r.first && r.second) c.miscMgr()->kickSomeClient(*r.first, *r.second);
}
void getQuerySafetyLevel(LInfoContext& c, const LInfoReqGetQuerySafetyLevel& r) {
    c.miscMgr()->getQuerySafetyLevel(r.value);
}
void syncRoamConfig(LInfoContext& c, const LInfoReqSyncRoamConfig& r) { c.miscMgr()->syncRoamConfig(r.item); }
void setRoamConfig(LInfoContext& c, const LInfoReqSetRoamConfig& r) {
    if (r.text) c.miscMgr()->setRoamConfig(r.item, *r.text);
}
void setRoamConfig2(LInfoContext& c, const LInfoReqSetRoamConfig2& r) {
    if (r.text) c.miscMgr()->setRoamConfig2(r.first, r.second, r.value, *r.text);
}

void addRequestRoutes(LInfoReqHandler& req) {
    req.on<LInfoReqPrepareCheck, &prepareCheck>();
    req.on<LInfoReqApplyGuild, &applyGuild>();
    req.on<LInfoReqInviteCodeApply, &inviteCodeApply>();
    req.on<LInfoReqApplyList, &applyList>();
    req.on<LInfoReqAbandon, &abandon>();
    req.on<LInfoReqSyncLeaveList, &syncLeaveList>();
    req.on<LInfoReqAddQList, &addQList>();
    req.on<LInfoReqRemoveQList, &removeQList>();
    req.on<LInfoReqAddFavor, &addFavor>();
    req.on<LInfoReqRemoveFavor, &removeFavor>();
    req.on<LInfoReqChangeSidRemarkName, &changeSidRemarkName>();
    req.on<LInfoReqSyncUInfo, &syncUInfo>();
    req.on<LInfoReqUpdateUInfo, &updateUInfo>();
    req.on<LInfoReqSetImid, &setImid>();
    req.on<LInfoReqSyncMList, &syncMList>();
    req.on<LInfoReqGetGuildInfo, &getGuildInfo>();
    req.on<LInfoReqLeaveGuild, &leaveGuild>();
    req.on<LInfoReqSettleGuild, &settleGuild>();
    req.on<LInfoReqGetSessionInfo, &getSessionInfo>();
    req.on<LInfoReqPipRefreshUser, &pipRefreshUser>();
    req.on<LInfoReqPipDestroyUser, &pipDestroyUser>();
    req.on<LInfoReqPipAllocateChannel, &pipAllocateChannel>();
    req.on<LInfoReqPipAllocateChannel2, &pipAllocateChannel2>();
    req.on<LInfoReqPipRefreshChannel, &pipRefreshChannel>();
    req.on<LInfoReqPipReleaseChannelName, &pipReleaseChannelName>();
    req.on<LInfoReqPipDestroyChannel, &pipDestroyChannel>();
    req.on<LInfoReqPipAuthToken, &pipAuthToken>();
    req.on<LInfoReqPipGetInfoGeneric, &pipGetInfoGeneric>();
    req.on<LInfoReqPipSetInfoGeneric, &pipSetInfoGeneric>();
    req.on<LInfoReqPipRegisterUser, &pipRegisterUser>();
    req.on<LInfoReqGetComponentInfo, &getComponentInfo>();
    req.on<LInfoReqGetTemplateInfo, &getTemplateInfo>();
    req.on<LInfoReqComponentDownload, &componentDownload>();
    req.on<LInfoReqComponentDownload2, &componentDownload2>();
    req.on<LInfoReqAirTicketGetSid, &airTicketGetSid>();
    req.on<LInfoReqAirTicketBatchGetSid, &airTicketBatchGetSid>();
    req.on<LInfoReqPushDataToServer, &pushDataToServer>();
    req.on<LInfoReqSendXJOpenLinkMsg, &sendXJOpenLinkMsg>();
    req.on<LInfoReqCheckBeginner, &checkBeginner>();
    req.on<LInfoReqSendServiceText, &sendServiceText>();
    req.on<LInfoReqGetOnlineStatus, &getOnlineStatus>();
    req.on<LInfoReqKickSomeClient, &kickSomeClient>();
    req.on<LInfoReqGetQuerySafetyLevel, &getQuerySafetyLevel>();
    req.on<LInfoReqSyncRoamConfig, &syncRoamConfig>();
    req.on<LInfoReqSetRoamConfig, &setRoamConfig>();
    req.on<LInfoReqSetRoamConfig2, &setRoamConfig2>();
    req.balance();
}

// ---- host events
void onLoginState(LInfoHostObserver& self, const void* record) {
    const auto& event = *static_cast<const LInfoHostLoginState*>(record);
    LInfoContext& context = *self.context();
    // The uid is read before the state is looked at, whatever the state.
    uint32_t uid = context.session()->uid();
    if (event.state == linfo::kLoginStateLoggedIn) {
        context.store()->createTables(uid);
        context.store()->loadSessionInfo();
        context.userMgr()->startSyncUInfo(uid);
        context.slistMgr()->startSync();
        context.qlistMgr()->startSync();
        context.guildMgr()->getGuildInfo(uid);
    } else if (event.state == linfo::kLoginStateSessionOver) {
        // The session is over: its retry tasks go with it, so that nothing
        // is sent for it later, with whatever the host then reports.
        context.userMgr()->stopRetryMyInfoTimer();
        context.slistMgr()->stopSync();
        context.qlistMgr()->stopSync();
        context.store()->dropTables();
    }
}

void onLoginFacts(LInfoHostObserver& self, const void* record) {
    const auto& facts = *static_cast<const LInfoHostLoginFacts*>(record);
    LInfoDCHelper& store = *self.context()->store();
    store.setIspType(facts.ispType);
    store.setAreaType(facts.areaType);
    store.setCookie(facts.cookie);
    store.setPasswd(facts.passwd);
    store.setTicket(facts.ticket);
    store.setUdb(facts.udb);
    store.setClientVersion(facts.clientVersion);
    store.setWlanI(facts.wanIp);
    store.setMLinkdIp(facts.mlinkdIp);
}

void addHostEventRoutes(LInfoHostObserver& observer) {
    observer.on(linfo::kHostLoginState, &onLoginState);
    observer.on(linfo::kHostLoginFacts, &onLoginFacts);
    observer.balance();
}

}  // namespace

// Members are created in the order that lets each find what it needs, and
// the routes added once all are there; no member sends anything while the
// context is built. If a constructor throws,
// the members built so far are deleted again.
LInfoContext::LInfoContext(LInfoModule* module, ILoginProtoHost* host) : m_module(module), m_host(host) {
    try {
        m_reqHandler = new LInfoReqHandler(this);
        m_observer = new LInfoHostObserver(this);
        m_notifier = new LInfoNotifier(this);
        m_session = new LInfoSession(this);
        m_sender = new LInfoSender(this);
        m_resHandler = new LInfoResHandler(this);
        m_miscMgr = new LInfoMiscMgr(this);
        m_guildMgr = new LInfoGuildMgr(this);
        m_qlistMgr = new LInfoQlistMgr(this);
        m_slistMgr = new LInfoSlistMgr(this);
        m_pipMgr = new LInfoPipMgr(this);
        m_userMgr = new LInfoUserMgr(this);
        m_store = new LInfoDCHelper(this);
        addAnswerRoutes(*m_resHandler);
        addRequestRoutes(*m_reqHandler);
        addHostEventRoutes(*m_observer);
    } catch (...) {
        destroyMembers();
        throw;
    }
}

// Members go in declaration order. The observer unregisters from the host
// first thing in its destructor, and the timer-owning managers remove their
// tasks from the task thread before they go.
LInfoContext::~LInfoContext() { destroyMembers(); }

void LInfoContext::destroyMembers() {
    destroy(m_resHandler);
    destroy(m_reqHandler);
    destroy(m_observer);
    destroy(m_notifier);
    destroy(m_session);
    destroy(m_sender);
    destroy(m_miscMgr);
    destroy(m_guildMgr);
    destroy(m_qlistMgr);
    destroy(m_slistMgr);
    destroy(m_pipMgr);
    destroy(m_userMgr);
    destroy(m_store);
}
