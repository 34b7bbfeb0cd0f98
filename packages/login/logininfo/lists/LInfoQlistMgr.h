#pragma once

#include <cstdint>

#include "frame/LInfoTimerTask.h"

class LInfoContext;
struct LInfoReqAddQList;
struct LInfoReqRemoveQList;
struct PSyncQListRes;
struct PQListItem;

// Keeps the quick list (tblLoginQList) current: asks for it at login and
// every five minutes, five times at most, until the server answers; adds and
// removes entries on the user interface's requests, writing the table only
// on the server's confirmations.
class LInfoQlistMgr {
public:
    explicit LInfoQlistMgr(LInfoContext* context);
    // Removes the retry task from the task thread first.
    ~LInfoQlistMgr();
    LInfoQlistMgr(const LInfoQlistMgr&) = delete;
    LInfoQlistMgr& operator=(const LInfoQlistMgr&) = delete;

    static constexpr unsigned kRetryIntervalMs = 300000;
    static constexpr uint32_t kMaxRetries = 5;

    void startSync();
    // Removes the sync task: nothing more is sent for the session that ended.
    void stopSync();
    void syncQList();
    void addQList(uint32_t sid, uint32_t tid);
    void removeQList(uint32_t sid, uint32_t tid);
    void onSyncQListRes(const PSyncQListRes& res);
    void onAddQListRes(const PQListItem& res);
    void onRemoveQListRes(const PQListItem& res);
    void onSyncTimer();

    bool synced() const { return m_synced; }
    uint32_t retryCount() const { return m_retryCount; }
    const IProtoTask* syncTask() const { return &m_syncTask; }

    // ---- user-interface requests: the operations of the request table
    // (logininfo/LInfoRecords.h), each taking its record ----
    void onReqAddQList(const LInfoReqAddQList& r);
    void onReqRemoveQList(const LInfoReqRemoveQList& r);

private:
    LInfoContext* m_pContext;
    LInfoTimerTask<LInfoQlistMgr> m_syncTask;
    bool m_synced = false;
    uint32_t m_retryCount = 0;
};
