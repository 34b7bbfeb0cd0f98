#include "LInfoContext.h"

#include "account/LInfoUserMgr.h"
#include "lists/LInfoGuildMgr.h"
#include "lists/LInfoQlistMgr.h"
#include "lists/LInfoSlistMgr.h"
#include "misc/LInfoMiscMgr.h"
#include "pip/LInfoPipMgr.h"
#include "frame/LInfoHostObserver.h"
#include "frame/LInfoNotifier.h"
#include "frame/LInfoReqHandler.h"
#include "frame/LInfoResHandler.h"
#include "frame/LInfoSender.h"
#include "frame/LInfoSession.h"
#include "store/LInfoDCHelper.h"

namespace {

template <class T>
void destroy(T*& member) {
    delete member;
    member = nullptr;
}

}  // namespace

// Members are created in the order that lets each find what it needs; no
// member sends anything while the context is built. If a constructor throws,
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
