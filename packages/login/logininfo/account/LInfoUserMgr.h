#pragma once

#include <cstdint>
#include <string>

#include "frame/LInfoTimerTask.h"

namespace sox {
class Marshallable;
}
class LInfoContext;
struct LInfoReqPrepareCheck;
struct LInfoReqApplyGuild;
struct LInfoReqInviteCodeApply;
struct LInfoReqApplyList;
struct LInfoReqAbandon;
struct LInfoReqSyncUInfo;
struct LInfoReqUpdateUInfo;
struct LInfoReqSetImid;
struct PGetAndCheckUInfoRes;
struct PUpdateUInfoRes;
struct PUint32;
struct PUint32Pair;
struct PString;
struct PApplyListRes;
struct PInviteCodeApplyRes;
struct PServerNotice;

// Keeps the own profile in the store: asks for it at login and retries every
// 120 seconds, three requests at most, until an answer for the own uid
// arrives; sends profile updates. Also carries the guild applications and
// forwards the user-info service's texts and notices.
class LInfoUserMgr {
public:
    explicit LInfoUserMgr(LInfoContext* context);
    // Removes the retry task from the task thread first.
    ~LInfoUserMgr();
    LInfoUserMgr(const LInfoUserMgr&) = delete;
    LInfoUserMgr& operator=(const LInfoUserMgr&) = delete;

    static constexpr unsigned kRetryIntervalMs = 120000;

    // ---- the own profile ----
    void startSyncUInfo(uint32_t uid);
    void syncUInfo(uint32_t uid);
    void updateUInfo(uint32_t uid, const sox::Marshallable& message);
    void onRetryMyInfoTimer();
    void stopRetryMyInfoTimer();
    void onGetAndCheckUInfo(const PGetAndCheckUInfoRes& res);
    void onUpdateUInfo(const PUpdateUInfoRes& res);

    // ---- guild applications ----
    void prepareCheck(uint32_t sid);
    void applyGuild(uint32_t sid, const std::u16string& reason);
    void inviteCodeApply(uint32_t sid, const std::u16string& code);
    void applyList();
    void abandon(uint32_t sid);
    void onApplyRes(const PUint32Pair& res);
    void onPreCheckApplyRes(const PUint32Pair& res);
    void onInviteCodeApplyRes(const PInviteCodeApplyRes& res);
    void onApplyListRes(const PApplyListRes& res);
    void onAbandonApplyRes(const PUint32& res);
    void onServerText(const PString& res);
    void onServerNotice(const PServerNotice& res);

    uint32_t retryCount() const { return m_retryCount; }
    const IProtoTask* retryTask() const { return &m_retryTimer; }

    // ---- user-interface requests: the operations of the request table
    // (logininfo/LInfoRecords.h), each taking its record ----
    void onReqPrepareCheck(const LInfoReqPrepareCheck& r);
    void onReqApplyGuild(const LInfoReqApplyGuild& r);
    void onReqInviteCodeApply(const LInfoReqInviteCodeApply& r);
    void onReqApplyList(const LInfoReqApplyList&);
    void onReqAbandon(const LInfoReqAbandon& r);
    void onReqSyncUInfo(const LInfoReqSyncUInfo& r);
    void onReqUpdateUInfo(const LInfoReqUpdateUInfo& r);
    void onReqSetImid(const LInfoReqSetImid& r);

private:
    LInfoContext* m_pContext;
    LInfoTimerTask<LInfoUserMgr> m_retryTimer;
    uint32_t m_retryCount = 0;
};
