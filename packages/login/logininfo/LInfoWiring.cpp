// The module's wiring: the one place that names both the frame and the
// managers. It builds the context's members and adds every route of the
// dispatchers: each answer row of the exchange table and each row of the
// request table to its manager's operation, and the host events to what
// they start.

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
#include "logininfo/LInfoRecords.h"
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

// ---- the manager of each kind, found through the context.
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

// ---- user-interface requests: each row of the request table to its
// manager's operation, which takes the record.

// Every row's operation takes the row's record.
LINFO_UI_REQUESTS(LINFO_CHECK_REQUEST)

void addRequestRoutes(LInfoReqHandler& req) {
#define LINFO_ON(id_, record_, manager_, operation_) req.on<record_, &manager_::operation_, &manager<manager_>>();
    LINFO_UI_REQUESTS(LINFO_ON)
#undef LINFO_ON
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
