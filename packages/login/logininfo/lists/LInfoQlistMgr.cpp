#include "lists/LInfoQlistMgr.h"

#include "frame/LInfoContext.h"
#include "logininfo/LInfoRequests.h"
#include "frame/LInfoLog.h"
#include "frame/LInfoSender.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoTaskThread.h"
#include "store/LInfoDCHelper.h"
#include "protocol/LInfoCommonMessages.h"

LInfoQlistMgr::LInfoQlistMgr(LInfoContext* context) : m_pContext(context) {
    m_syncTask.set(this, &LInfoQlistMgr::onSyncTimer, context->module());
    m_syncTask.setRepeat(true);
}

// The task is bound to this object, so it must leave the thread first.
LInfoQlistMgr::~LInfoQlistMgr() { m_pContext->host()->getTaskThread()->remove(&m_syncTask); }

void LInfoQlistMgr::startSync() {
    ProtoTaskThread* thread = m_pContext->host()->getTaskThread();
    thread->remove(&m_syncTask);
    thread->post(&m_syncTask, kRetryIntervalMs);
    m_retryCount = 0;
    // Without this, a restart after an answered sync would stop retrying at its first tick.
    m_synced = false;
    syncQList();
}

void LInfoQlistMgr::stopSync() { m_pContext->host()->getTaskThread()->remove(&m_syncTask); }

void LInfoQlistMgr::onSyncTimer() {
    // The request from startSync is not counted: with a limit of 3, up to 4 go out and the fourth
    // tick removes the task.
    if (!m_synced && m_retryCount < kMaxRetries) {
        ++m_retryCount;
        syncQList();
    } else {
        m_pContext->host()->getTaskThread()->remove(&m_syncTask);
    }
}

void LInfoQlistMgr::syncQList() {
    linfo::log<"LInfoQlistMgr::syncQList">();
    PEmpty req;
    m_pContext->sender()->send<linfo::uri::kSyncQList>(req);
}

void LInfoQlistMgr::onSyncQListRes(const PSyncQListRes& res) {
    linfo::log<"LInfoQlistMgr::onSyncQListRes">();
    // The timer stays posted here; its next tick sees the flag and removes it.
    m_synced = true;
    m_pContext->store()->syncQList(res.list);
}

void LInfoQlistMgr::addQList(uint32_t sid, uint32_t tid) {
    linfo::log<"LInfoQlistMgr::addQList, sid=">(sid);
    PQListItem req;
    req.asid = 0;
    req.sid = sid;
    req.tid = tid;
    m_pContext->sender()->send<linfo::uri::kAddQList>(req);
}

void LInfoQlistMgr::onAddQListRes(const PQListItem& res) {
    linfo::log<"LInfoQlistMgr::onAddQListRes">();
    m_pContext->store()->addQList(res);
}

void LInfoQlistMgr::removeQList(uint32_t sid, uint32_t tid) {
    linfo::log<"LInfoQlistMgr::removeQList, sid=">(sid);
    PQListItem req;
    req.asid = 0;
    req.sid = sid;
    req.tid = tid;
    m_pContext->sender()->send<linfo::uri::kRemoveQList>(req);
}

void LInfoQlistMgr::onRemoveQListRes(const PQListItem& res) {
    linfo::log<"LInfoQlistMgr::onRemoveQListRes">();
    // Only the sid is passed on; the confirmation's tid is not used.
    m_pContext->store()->removeQList(res.sid);
}

// ---- user-interface requests

void LInfoQlistMgr::onReqAddQList(const LInfoReqAddQList& r) { addQList(r.sid, r.tid); }

void LInfoQlistMgr::onReqRemoveQList(const LInfoReqRemoveQList& r) { removeQList(r.sid, r.tid); }
