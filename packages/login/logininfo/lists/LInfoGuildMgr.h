#pragma once

#include <cstdint>

class LInfoContext;
struct LInfoReqSyncLeaveList;
struct LInfoReqGetGuildInfo;
struct LInfoReqLeaveGuild;
struct LInfoReqSettleGuild;
struct PGetGuildInfoRes;
struct PLeaveGuildRes;
struct PSettleGuildRes;
struct PSyncLeaveListRes;

// Guild information, leaving and settling in a guild, and the leave list
// (tblLoginLeaveList). Keeps no state between calls.
class LInfoGuildMgr {
public:
    explicit LInfoGuildMgr(LInfoContext* context) : m_pContext(context) {}

    void getGuildInfo(uint32_t uid);
    void leaveGuild(uint32_t sid);
    void settleGuild(uint32_t value, uint32_t sid);
    void syncLeaveList();
    void onGetGuildInfoRes(const PGetGuildInfoRes& res);
    void onLeaveGuild(const PLeaveGuildRes& res);
    void onSettleGuildRes(const PSettleGuildRes& res);
    void onSyncLeaveListRes(const PSyncLeaveListRes& res);

    // ---- user-interface requests: the operations of the request table
    // (logininfo/LInfoRecords.h), each taking its record ----
    void onReqSyncLeaveList(const LInfoReqSyncLeaveList&);
    void onReqGetGuildInfo(const LInfoReqGetGuildInfo& r);
    void onReqLeaveGuild(const LInfoReqLeaveGuild& r);
    void onReqSettleGuild(const LInfoReqSettleGuild& r);

private:
    LInfoContext* m_pContext;
};
