#pragma once

#include <cstdint>

class LInfoContext;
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

private:
    LInfoContext* m_pContext;
};
