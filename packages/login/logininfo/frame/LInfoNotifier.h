#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LInfoContext;
class PropSet;
struct PUInfoRes;
struct ApplyItem;
struct PGuildInfoItem;
struct PLeaveItem;

// Builds the event records of the account, list and PIP features and posts
// each once to the host. It never logs and never fails; the host's return
// value is ignored. Strings are copied as they are (network-form text).
class LInfoNotifier {
public:
    explicit LInfoNotifier(LInfoContext* context) : m_pContext(context) {}

    // 91000: points at the caller's decoded answer (2051 or 515) for the
    // call only.
    void notifyUInfo(uint32_t uid, uint32_t result, const PUInfoRes& answer);
    void notifyApplyRes(uint32_t first, uint32_t second);          // 91001
    void notifyPreCheckApplyRes(uint32_t first, uint32_t second);  // 91002
    void notifyInviteCodeApplyRes(uint32_t first, uint32_t second, uint16_t code,
                                  const std::string& text);     // 91003
    void notifyApplyList(const std::vector<ApplyItem>& items);  // 91004
    void notifyApplyGuild(uint32_t sid);                        // 91005
    void notifyGuildInfo(uint32_t uid, const std::vector<PGuildInfoItem>& items, uint8_t tailValue,
                         bool tailFlag);                                        // 91006
    void notifyLeaveGuild(uint32_t value);                                      // 91007
    void notifySettleGuild(uint32_t value1, uint32_t value2, uint32_t value3);  // 91008
    // 91009: points at the caller's decoded properties for the call only.
    void notifySessionInfo(uint32_t sid, uint32_t asid, const PropSet& props);
    // 91010: byOwnOp is set for entries whose leaveOpUid equals `uid`.
    void notifyLeaveList(uint32_t uid, const std::vector<PLeaveItem>& items);
    void notifyUpdateUInfoFailed(uint32_t errorCode, const std::string& text);  // 91011
    void notifyServerText(const std::string& text);                             // 91012
    void notifyServerNotice(uint32_t value1, uint32_t value2, const std::string& text1, uint32_t value3,
                            const std::string& text2, uint32_t value4, uint8_t flag);  // 91013
    void notifyPipAllocateChannel(uint32_t value, uint16_t value2, uint16_t value3);   // 91100
    void notifyPipAllocateChannel20(const std::string& text, uint32_t value1, uint16_t value2, uint16_t value3,
                                    uint32_t value4);                       // 91101
    void notifyPipRefreshChannel(uint16_t result);                          // 91102
    void notifyPipReleaseChannelName(uint16_t result);                      // 91103
    void notifyPipDestroyChannel(uint16_t result);                          // 91104
    void notifyPipRefreshUser(uint16_t result);                             // 91105
    void notifyPipDestroyUser(uint16_t result);                             // 91106
    void notifyRegisterFenmarUdb(const std::string& text, uint16_t value);  // 91107
    void notifyGetInfoGeneric(const std::string& text);                     // 91108
    void notifySetInfoGeneric(const std::string& text);                     // 91109
    void notifyAuthToken(const std::string& text);                          // 91110
    // 14029: kind 0 for a leave request, 1 for a settle request.
    void notifyChannelHasDatabase(uint32_t sid, uint8_t kind);

private:
    void post(const void* record);

    LInfoContext* m_pContext;
};
