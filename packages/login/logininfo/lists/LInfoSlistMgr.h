#pragma once

#include <cstdint>
#include <string>

#include "frame/LInfoTimerTask.h"
#include "protocol/LInfoSlistMessages.h"

class LInfoContext;
struct LInfoReqAddFavor;
struct LInfoReqRemoveFavor;
struct LInfoReqChangeSidRemarkName;
struct LInfoReqSyncMList;
struct LInfoReqGetSessionInfo;
class PropSet;
struct PSyncSListRes;
struct PSyncMListRes;
struct PAddSess;
struct PRemoveSess;
struct PRemarkSListSidName;
struct PEmpty;

// Keeps the favourite list (tblLoginSList) and the guild list (tblLoginGuild)
// current: both are asked for at login and on the server's resync notice,
// and whichever has not answered is asked for again every five minutes, five
// times at most. Adds and removes favourites, changes remark names and
// fetches session information on the user interface's requests.
class LInfoSlistMgr {
public:
    explicit LInfoSlistMgr(LInfoContext* context);
    // Removes the retry task from the task thread first.
    ~LInfoSlistMgr();
    LInfoSlistMgr(const LInfoSlistMgr&) = delete;
    LInfoSlistMgr& operator=(const LInfoSlistMgr&) = delete;

    static constexpr unsigned kRetryIntervalMs = 300000;
    static constexpr uint32_t kMaxRetries = 5;

    void startSync();
    // Removes the sync task: nothing more is sent for the session that ended.
    void stopSync();
    void syncSList();
    void syncMList();
    void addFavor(uint32_t sid, uint32_t collectedType);
    void removeFavor(uint32_t sid);
    void changeSidRemarkName(uint32_t first, uint32_t sid, const std::u16string& remark);
    void getSessionInfo(uint32_t sid);

    // The favourite list, read in place from the answer's body.
    void onSyncSListRes(const PSyncSListView& res);
    void onSyncMyListRes(const PSyncMListRes& res);
    void onAddSessRes(const PAddSess& res);
    void onRemoveSessRes(const PRemoveSess& res);
    void onRemarkSListSidNameRes(const PRemarkSListSidName& res);
    void onSyncSInfoRes(const PropSet& props);
    void onResyncSList(const PEmpty& notice);
    void onSyncTimer();

    bool sListSynced() const { return m_sListSynced; }
    bool myListSynced() const { return m_myListSynced; }
    uint32_t retryCount() const { return m_retryCount; }
    const IProtoTask* syncTask() const { return &m_syncTask; }

    // ---- user-interface requests: the operations of the request table
    // (logininfo/LInfoRecords.h), each taking its record ----
    void onReqAddFavor(const LInfoReqAddFavor& r);
    void onReqRemoveFavor(const LInfoReqRemoveFavor& r);
    void onReqChangeSidRemarkName(const LInfoReqChangeSidRemarkName& r);
    void onReqSyncMList(const LInfoReqSyncMList&);
    void onReqGetSessionInfo(const LInfoReqGetSessionInfo& r);

private:
    LInfoContext* m_pContext;
    LInfoTimerTask<LInfoSlistMgr> m_syncTask;
    bool m_sListSynced = false;
    bool m_myListSynced = false;
    uint32_t m_retryCount = 0;
};
