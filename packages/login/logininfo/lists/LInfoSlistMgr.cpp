#include "lists/LInfoSlistMgr.h"

#include "frame/LInfoContext.h"
#include "logininfo/LInfoRequests.h"
#include "frame/LInfoLog.h"
#include "logininfo/LInfoPropKeys.h"
#include "frame/LInfoNotifier.h"
#include "frame/LInfoSender.h"
#include "frame/LInfoSession.h"
#include "protocol/LInfoSlistMessages.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoA2U.h"
#include "protocomm/ProtoHelper.h"
#include "protocomm/ProtoTaskThread.h"
#include "sox/PropSet.h"
#include "store/LInfoDCHelper.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// The pid of a favourite added by the user, and the value of a removal.
constexpr uint32_t kOwnRequestMark = 1000000000;

}  // namespace

LInfoSlistMgr::LInfoSlistMgr(LInfoContext* context) : m_pContext(context) {
    m_syncTask.set(this, &LInfoSlistMgr::onSyncTimer, context->module());
    // A repeating task fires until it is removed, so onSyncTimer has to take it off the thread
    // itself.
    m_syncTask.setRepeat(true);
}

// The task calls back into this object, so it must leave the thread before the members go; the
// context and its host must still exist here.
LInfoSlistMgr::~LInfoSlistMgr() { m_pContext->host()->getTaskThread()->remove(&m_syncTask); }

void LInfoSlistMgr::startSync() {
    ProtoTaskThread* thread = m_pContext->host()->getTaskThread();
    // A resync can arrive while the task is still queued; removing it first leaves one task with a
    // fresh five-minute wait.
    thread->remove(&m_syncTask);
    thread->post(&m_syncTask, kRetryIntervalMs);
    m_sListSynced = false;
    m_myListSynced = false;
    m_retryCount = 0;
    syncSList();
    syncMList();
}

void LInfoSlistMgr::stopSync() { m_pContext->host()->getTaskThread()->remove(&m_syncTask); }

void LInfoSlistMgr::onSyncTimer() {
    // With no answer at all, the ticks at 5, 10, 15, 20 and 25 minutes raise the count from 0 to 5
    // and send again; the tick at 30 minutes finds 5 and removes the task. Both lists share the
    // one count.
    if ((m_myListSynced && m_sListSynced) || m_retryCount >= kMaxRetries) {
        m_pContext->host()->getTaskThread()->remove(&m_syncTask);
        return;
    }
    ++m_retryCount;
    if (!m_sListSynced) syncSList();
    if (!m_myListSynced) syncMList();
}

void LInfoSlistMgr::syncSList() {
    linfo::log<"LInfoSlistMgr::syncSList">();
    PEmpty req;
    m_pContext->sender()->send<linfo::uri::kSyncSList>(req);
}

void LInfoSlistMgr::syncMList() {
    linfo::log<"LInfoSlistMgr::syncMList">();
    PSyncMListReq req;
    req.uid = m_pContext->session()->uid();
    m_pContext->sender()->send<linfo::uri::kSyncMList>(req);
}

void LInfoSlistMgr::onSyncSListRes(const PSyncSListView& res) {
    linfo::log<"LInfoSlistMgr::onSyncSListRes">();
    // Set for an empty list too: any answer ends the retries for this list.
    m_sListSynced = true;
    m_pContext->store()->syncSList(res);
}

void LInfoSlistMgr::onSyncMyListRes(const PSyncMListRes& res) {
    linfo::log<"LInfoSlistMgr::onSyncMyListRes">();
    m_myListSynced = true;
    m_pContext->store()->syncGuild(res.list);
    m_pContext->store()->setGuildList(res.list);
}

void LInfoSlistMgr::addFavor(uint32_t sid, uint32_t collectedType) {
    linfo::log<"LInfoSlistMgr::addFavor, sid=">(sid);
    PAddSess req;
    req.sid = sid;
    req.asid = 0;
    req.pid = kOwnRequestMark;
    req.owner = 0;
    req.limit = false;
    req.collectedType = collectedType;
    m_pContext->sender()->send<linfo::uri::kAddSess>(req);
}

void LInfoSlistMgr::onAddSessRes(const PAddSess& res) {
    linfo::log<"LInfoSlistMgr::onAddSessRes">();
    m_pContext->store()->addSList(res);
}

void LInfoSlistMgr::removeFavor(uint32_t sid) {
    linfo::log<"LInfoSlistMgr::removeFavor, sid=">(sid);
    PRemoveSess req;
    req.sid = sid;
    req.value = kOwnRequestMark;
    m_pContext->sender()->send<linfo::uri::kRemoveSess>(req);
}

void LInfoSlistMgr::onRemoveSessRes(const PRemoveSess& res) {
    linfo::log<"LInfoSlistMgr::onRemoveSessRes">();
    m_pContext->store()->removeSList(res.sid);
}

void LInfoSlistMgr::changeSidRemarkName(uint32_t first, uint32_t sid, const std::u16string& remark) {
    linfo::log<"LInfoSlistMgr::changeSidRemarkName, sid=">(sid);
    PRemarkSListSidName req;
    req.first = first;
    req.sid = sid;
    req.remark = ProtoA2U::app2net(remark);
    m_pContext->sender()->send<linfo::uri::kChangeRemark>(req);
}

void LInfoSlistMgr::onRemarkSListSidNameRes(const PRemarkSListSidName& res) {
    linfo::log<"LInfoSlistMgr::onRemarkSListSidNameRes">();
    if (res.first != 0) return;
    // The remark stays in its network encoding here; only the request converts it from UTF-16.
    PropSet props;
    props.set(linfo::prop::channel::kSid, ProtoHelper::toString(res.sid));
    props.set(linfo::prop::channel::kRemark, res.remark);
    m_pContext->store()->setSList(props);
    m_pContext->store()->setSListRemark(res.sid, res.remark);
}

void LInfoSlistMgr::getSessionInfo(uint32_t sid) {
    linfo::log<"LInfoSlistMgr::getSessionInfo, sid=">(sid);
    PSessionInfoReq req;
    req.sid = sid;
    m_pContext->sender()->send<linfo::uri::kSessionInfo>(req);
}

void LInfoSlistMgr::onSyncSInfoRes(const PropSet& props) {
    linfo::log<"LInfoSlistMgr::onSyncSInfoRes">();
    m_pContext->notifier()->notifySessionInfo(props.getNumber(linfo::prop::channel::kSid),
                                              props.getNumber(linfo::prop::channel::kAsid), props);
}

void LInfoSlistMgr::onResyncSList(const PEmpty&) {
    linfo::log<"LInfoSlistMgr::onResyncSList">();
    // Both lists are asked for again with a new set of retries, even if the earlier round had
    // given up.
    startSync();
}

// ---- user-interface requests

void LInfoSlistMgr::onReqAddFavor(const LInfoReqAddFavor& r) { addFavor(r.sid, r.value); }

void LInfoSlistMgr::onReqRemoveFavor(const LInfoReqRemoveFavor& r) { removeFavor(r.sid); }

void LInfoSlistMgr::onReqChangeSidRemarkName(const LInfoReqChangeSidRemarkName& r) {
    changeSidRemarkName(r.first, r.sid, r.remark);
}

void LInfoSlistMgr::onReqSyncMList(const LInfoReqSyncMList&) { syncMList(); }

void LInfoSlistMgr::onReqGetSessionInfo(const LInfoReqGetSessionInfo& r) { getSessionInfo(r.sid); }
