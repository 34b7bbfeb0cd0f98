#include "lists/LInfoGuildMgr.h"

#include "frame/LInfoContext.h"
#include "logininfo/LInfoRequests.h"
#include "frame/LInfoLog.h"
#include "frame/LInfoNotifier.h"
#include "frame/LInfoSender.h"
#include "protocol/LInfoGuildMessages.h"
#include "store/LInfoDCHelper.h"

void LInfoGuildMgr::getGuildInfo(uint32_t uid) {
    linfo::log<"LInfoGuildMgr::getGuildInfo, uid=">(uid);
    PGetGuildInfoReq req;
    req.uid = uid;
    m_pContext->sender()->send<linfo::uri::kGuildInfo>(req);
}

void LInfoGuildMgr::onGetGuildInfoRes(const PGetGuildInfoRes& res) {
    linfo::log<"LInfoGuildMgr::onGetGuildInfoRes, size=">(static_cast<uint32_t>(res.entries.size()));
    m_pContext->notifier()->notifyGuildInfo(res.uid, res.entries, res.tailValue, res.tailFlag);
}

void LInfoGuildMgr::leaveGuild(uint32_t sid) {
    linfo::log<"LInfoGuildMgr::leaveGuild, sid=">(sid);
    PLeaveGuildReq req;
    req.sid = sid;
    m_pContext->sender()->send<linfo::uri::kLeaveGuild>(req);
}

void LInfoGuildMgr::onLeaveGuild(const PLeaveGuildRes& res) {
    linfo::log<"LInfoGuildMgr::onLeaveGuild">();
    m_pContext->notifier()->notifyLeaveGuild(res.value);
}

// The parameters run value, then sid, the reverse of the wire order; both are uint32_t, so swapped
// arguments would compile unnoticed.
void LInfoGuildMgr::settleGuild(uint32_t value, uint32_t sid) {
    linfo::log<"LInfoGuildMgr::settleGuild, sid=">(sid);
    PSettleGuildReq req;
    req.sid = sid;
    req.value = value;
    m_pContext->sender()->send<linfo::uri::kSettleGuild>(req);
}

void LInfoGuildMgr::onSettleGuildRes(const PSettleGuildRes& res) {
    linfo::log<"LInfoGuildMgr::onSettleGuildRes">();
    m_pContext->notifier()->notifySettleGuild(res.value1, res.value2, res.value3);
}

void LInfoGuildMgr::syncLeaveList() {
    linfo::log<"LInfoGuildMgr::syncLeaveList">();
    PSyncLeaveListReq req;
    m_pContext->sender()->send<linfo::uri::kSyncLeaveList>(req);
}

void LInfoGuildMgr::onSyncLeaveListRes(const PSyncLeaveListRes& res) {
    linfo::log<"LInfoGuildMgr::onSyncLeaveListRes">();
    // The store gets the list before the notification goes out; keep this order for listeners that
    // read the table when notified.
    m_pContext->store()->setLeaveList(res.list);
    m_pContext->notifier()->notifyLeaveList(res.uid, res.list);
}

// ---- user-interface requests

void LInfoGuildMgr::onReqSyncLeaveList(const LInfoReqSyncLeaveList&) { syncLeaveList(); }

void LInfoGuildMgr::onReqGetGuildInfo(const LInfoReqGetGuildInfo& r) { getGuildInfo(r.uid); }

// A channel that has a database of its own is not left or settled from here:
// the host hears of it instead.
void LInfoGuildMgr::onReqLeaveGuild(const LInfoReqLeaveGuild& r) {
    if (m_pContext->store()->hasDatabase(r.sid)) {
        m_pContext->notifier()->notifyChannelHasDatabase(r.sid, 0);
    } else {
        leaveGuild(r.sid);
    }
}

void LInfoGuildMgr::onReqSettleGuild(const LInfoReqSettleGuild& r) {
    if (m_pContext->store()->hasDatabase(r.sid)) {
        m_pContext->notifier()->notifyChannelHasDatabase(r.sid, 1);
    } else {
        settleGuild(r.value, r.sid);
    }
}
