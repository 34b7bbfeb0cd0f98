/*
 * Turns host events into the start and end of a session for the managers and the store. Each
 * record begins with an event id, which onHostEvent() looks up in a table to run the matching
 * handler inside a call scope. The login state drives the syncs and the tables, while the login
 * facts are only handed to the store.
 */
#include "frame/LInfoHostObserver.h"

#include <cstdint>
#include <cstring>

#include "LInfoContext.h"
#include "frame/LInfoCallScope.h"
#include "frame/LInfoSession.h"
#include "logininfo/LInfoHostEvents.h"
#include "protocomm/ILoginProtoHost.h"
#include "account/LInfoUserMgr.h"
#include "lists/LInfoGuildMgr.h"
#include "lists/LInfoQlistMgr.h"
#include "lists/LInfoSlistMgr.h"
#include "store/LInfoDCHelper.h"

LInfoHostObserver::LInfoHostObserver(LInfoContext* context) : m_pContext(context) {
    m_handlers.add(linfo::kHostLoginState, &LInfoHostObserver::onLoginState);
    m_handlers.add(linfo::kHostLoginFacts, &LInfoHostObserver::onLoginFacts);
    // Balancing follows the last add, and registration comes last so that the table is complete
    // before the host knows this observer.
    m_handlers.balance();
    m_pContext->host()->addObserver(this);
}

LInfoHostObserver::~LInfoHostObserver() { m_pContext->host()->removeObserver(this); }

void LInfoHostObserver::onHostEvent(const void* record) {
    if (!record) return;
    uint32_t id = 0;
    // Only the id is read here, by copy, because the record's real type is not known until the id
    // is matched.
    std::memcpy(&id, record, sizeof(id));
    auto handler = m_handlers.find(id);
    // Events without a handler are ignored before a call scope is opened.
    if (!handler) return;
    LInfoCallScope call(m_pContext->module());
    handler(*this, record);
    call.finish();
}

void LInfoHostObserver::onLoginState(LInfoHostObserver& self, const void* record) {
    // The cast relies on the table: this handler is registered only for kHostLoginState.
    const auto& event = *static_cast<const LInfoHostLoginState*>(record);
    LInfoContext& context = *self.m_pContext;
    // The uid is read before the state is looked at, whatever the state.
    uint32_t uid = context.session()->uid();
    if (event.state == linfo::kLoginStateLoggedIn) {
        // The tables are set up for this uid before any sync starts, so they are in place when
        // answers arrive.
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

void LInfoHostObserver::onLoginFacts(LInfoHostObserver& self, const void* record) {
    const auto& facts = *static_cast<const LInfoHostLoginFacts*>(record);
    LInfoDCHelper& store = *self.m_pContext->store();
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
