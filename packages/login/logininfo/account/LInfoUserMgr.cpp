/*
 * Turns requests about the own profile and the guild applications into messages for the sender,
 * and decoded answers into store updates and notifier events. The object keeps no profile or
 * application data, only the retry timer and its counter; the rest is reached through the context.
 * startSyncUInfo arms the timer, and it runs until a successful answer for the session's uid or
 * the third firing removes it. The onReq methods unpack a user-interface record and mostly pass on
 * to the methods above them.
 */
#include "account/LInfoUserMgr.h"

#include "frame/LInfoContext.h"
#include "logininfo/LInfoRequests.h"
#include "frame/LInfoLog.h"
#include "protocol/LInfoWipe.h"
#include "protocol/LInfoUserMessages.h"
#include "frame/LInfoNotifier.h"
#include "frame/LInfoSender.h"
#include "frame/LInfoSession.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoA2U.h"
#include "protocomm/ProtoTaskThread.h"
#include "sox/Marshallable.h"
#include "store/LInfoDCHelper.h"
#include "protocol/LInfoCommonMessages.h"

LInfoUserMgr::LInfoUserMgr(LInfoContext* context) : m_pContext(context) {
    // Only bound here; nothing fires until startSyncUInfo posts the task. Because it repeats,
    // onRetryMyInfoTimer never posts it again and has to remove it to end the retries.
    m_retryTimer.set(this, &LInfoUserMgr::onRetryMyInfoTimer, context->module());
    m_retryTimer.setRepeat(true);
}

// The posted task is a member of this object, so the task thread would keep a dangling pointer if
// it stayed posted.
LInfoUserMgr::~LInfoUserMgr() { m_pContext->host()->getTaskThread()->remove(&m_retryTimer); }

void LInfoUserMgr::startSyncUInfo(uint32_t uid) {
    // Each start gets the full number of retries, whatever an earlier run used up.
    m_retryCount = 0;
    // Posted without removing first; a task thread schedules a task once.
    m_pContext->host()->getTaskThread()->post(&m_retryTimer, kRetryIntervalMs);
    // The first request goes out at once. It comes after the post, so the retries are already
    // armed if the send ends in an exception.
    syncUInfo(uid);
}

void LInfoUserMgr::syncUInfo(uint32_t uid) {
    linfo::log<"LInfoUserMgr::syncUInfo, uid=">(uid);
    PGetAndCheckUInfoReq req;
    req.ver = 0;
    req.uid = uid;
    // Set up before the credential is copied in, so that leaving by an exception is covered too.
    // Declared after req, it is destroyed first, while the string still exists.
    linfo::WipeOnExit wipePasswd(req.passwd);
    m_pContext->session()->passwd(req.passwd);
    m_pContext->sender()->send<linfo::uri::kGetAndCheckUInfo>(req);
}

// The uid is only logged; the message goes out as the caller built it.
void LInfoUserMgr::updateUInfo(uint32_t uid, const sox::Marshallable& message) {
    linfo::log<"LInfoUserMgr::updateUInfo, uid=">(uid);
    m_pContext->sender()->send<linfo::uri::kUpdateUInfo>(message);
}

void LInfoUserMgr::onRetryMyInfoTimer() {
    ++m_retryCount;
    linfo::log<"LInfoUserMgr::onRetryMyInfoTimer count=">(m_retryCount);
    // Firings 1 and 2 send again, the third only stops. With the request from startSyncUInfo that
    // makes requests at 0, 120 and 240 seconds, and the stop at 360.
    if (m_retryCount > 2) {
        stopRetryMyInfoTimer();
    } else {
        // Uses the session's uid at the time of the firing, not the one given to startSyncUInfo.
        syncUInfo(m_pContext->session()->uid());
    }
}

void LInfoUserMgr::stopRetryMyInfoTimer() { m_pContext->host()->getTaskThread()->remove(&m_retryTimer); }

void LInfoUserMgr::onGetAndCheckUInfo(const PGetAndCheckUInfoRes& res) {
    linfo::log<"LInfoUserMgr::onGetAndCheckUInfo, ver/uid/ret=">(res.ver, res.uid, res.ret);
    // syncUInfo can be asked for any uid, so the answer's uid is compared: one for another user is
    // logged and dropped, and neither stops the retries nor reaches the store. The event precedes
    // the store update, so code run inside the notify call still finds the previous profile there.
    if (res.ret == 0 && res.uid == m_pContext->session()->uid()) {
        stopRetryMyInfoTimer();
        m_pContext->notifier()->notifyUInfo(res.uid, res.ret, res);
        m_pContext->store()->setUInfo(res.uid, res);
    } else if (res.ret == 1 && res.uid == m_pContext->session()->uid()) {
        // The timer is left running, so the next firing asks again.
        linfo::log<"LInfoUserMgr::onGetAndCheckUInfo, password error">();
    }
}

void LInfoUserMgr::onUpdateUInfo(const PUpdateUInfoRes& res) {
    linfo::log<"LInfoUserMgr::onUpdateUInfo, res=">(res.res);
    if (res.res == 0) {
        // This answer is filed under the session's uid without any comparison. A failure leaves
        // the stored profile as it was.
        m_pContext->notifier()->notifyUInfo(m_pContext->session()->uid(), 0, res);
        m_pContext->store()->setUInfo(m_pContext->session()->uid(), res);
    } else {
        linfo::log<"LInfoUserMgr::onUpdateUInfo failed, errorcode=">(res.res);
        m_pContext->notifier()->notifyUpdateUInfoFailed(res.res, res.text);
    }
}

void LInfoUserMgr::prepareCheck(uint32_t sid) {
    linfo::log<"LInfoUserMgr::prepareCheck">();
    PUint32 req;
    req.value = sid;
    m_pContext->sender()->send<linfo::uri::kPrepareCheck>(req);
}

void LInfoUserMgr::applyGuild(uint32_t sid, const std::u16string& reason) {
    linfo::log<"LInfoUserMgr::applyGuild, sid=">(sid);
    PUint32String req;
    req.value = sid;
    req.text = ProtoA2U::app2net(reason);
    // The event says the application went out: a reason too long for the
    // wire ends in sox::PackError here, before the request and the event.
    (void)sox::packToString(req);
    m_pContext->sender()->send<linfo::uri::kApplyGuild>(req);
    // Raised right after the send, without waiting for an answer; onApplyRes reports that as an
    // event of its own.
    m_pContext->notifier()->notifyApplyGuild(sid);
}

void LInfoUserMgr::inviteCodeApply(uint32_t sid, const std::u16string& code) {
    linfo::log<"LInfoUserMgr::inviteCodeApply">();
    PUint32String req;
    req.value = sid;
    req.text = ProtoA2U::app2net(code);
    m_pContext->sender()->send<linfo::uri::kInviteCodeApply>(req);
}

void LInfoUserMgr::applyList() {
    linfo::log<"LInfoUserMgr::applyList">();
    PUint32 req;
    req.value = 0;
    m_pContext->sender()->send<linfo::uri::kApplyList>(req);
}

// The stored list is left alone here; the entry is removed only when onAbandonApplyRes runs.
void LInfoUserMgr::abandon(uint32_t sid) {
    linfo::log<"LInfoUserMgr::abandon">();
    PUint32 req;
    req.value = sid;
    m_pContext->sender()->send<linfo::uri::kAbandon>(req);
}

void LInfoUserMgr::onApplyRes(const PUint32Pair& res) {
    linfo::log<"LInfoUserMgr::onApplyRes">();
    m_pContext->notifier()->notifyApplyRes(res.first, res.second);
}

void LInfoUserMgr::onPreCheckApplyRes(const PUint32Pair& res) {
    linfo::log<"LInfoUserMgr::onPreCheckApplyRes">();
    m_pContext->notifier()->notifyPreCheckApplyRes(res.first, res.second);
}

void LInfoUserMgr::onInviteCodeApplyRes(const PInviteCodeApplyRes& res) {
    linfo::log<"LInfoUserMgr::onInviteCodeApplyRes">();
    m_pContext->notifier()->notifyInviteCodeApplyRes(res.first, res.second, res.code, res.text);
}

void LInfoUserMgr::onApplyListRes(const PApplyListRes& res) {
    linfo::log<"LInfoUserMgr::onApplyListRes">();
    // Stored before the event, so code that reads the store while handling it finds the new list.
    m_pContext->store()->setApplyList(res.items);
    m_pContext->notifier()->notifyApplyList(res.items);
}

void LInfoUserMgr::onAbandonApplyRes(const PUint32& res) {
    linfo::log<"LInfoUserMgr::onAbandonApplyRes">();
    // Listeners get no separate removal event: the remaining list is read back and sent whole.
    // With channels 5, 7 and 9 stored, an answer for 7 reports 5 and 9; an empty list is reported
    // too.
    m_pContext->store()->removeApplyList(res.value);
    std::vector<ApplyItem> items;
    m_pContext->store()->getApplyList(items);
    m_pContext->notifier()->notifyApplyList(items);
}

void LInfoUserMgr::onServerText(const PString& res) { m_pContext->notifier()->notifyServerText(res.text); }

void LInfoUserMgr::onServerNotice(const PServerNotice& res) {
    // The flag is reduced to 0 or 1, so a byte of 2 is reported as 0.
    m_pContext->notifier()->notifyServerNotice(res.value1, res.value2, res.text1, res.value3, res.text2, res.value4,
                                               res.flag == 1 ? 1 : 0);
}

// ---- user-interface requests

void LInfoUserMgr::onReqPrepareCheck(const LInfoReqPrepareCheck& r) { prepareCheck(r.sid); }

void LInfoUserMgr::onReqApplyGuild(const LInfoReqApplyGuild& r) { applyGuild(r.sid, r.reason); }

void LInfoUserMgr::onReqInviteCodeApply(const LInfoReqInviteCodeApply& r) { inviteCodeApply(r.sid, r.code); }

void LInfoUserMgr::onReqApplyList(const LInfoReqApplyList&) { applyList(); }

void LInfoUserMgr::onReqAbandon(const LInfoReqAbandon& r) { abandon(r.sid); }

// Sends once without arming the timer, so an unanswered request is not repeated from here.
void LInfoUserMgr::onReqSyncUInfo(const LInfoReqSyncUInfo& r) { syncUInfo(r.uid); }

// The update message comes from the user interface; without one there is
// nothing to send.
void LInfoUserMgr::onReqUpdateUInfo(const LInfoReqUpdateUInfo& r) {
    if (r.message) updateUInfo(r.uid, *r.message);
}

// Changes the store only; no request is sent and no event raised from here.
void LInfoUserMgr::onReqSetImid(const LInfoReqSetImid& r) { m_pContext->store()->setImid(r.imid); }
