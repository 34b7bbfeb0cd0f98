#pragma once

/// \file
/// The URI of every exchange between the module and the back end: a request
/// the module sends, an answer or push it decodes, or both under one URI. A
/// URI is made of a command number and a service number, as uri() shows; the
/// decimal form stands beside each.

#include <cstdint>

/// The URIs of the exchanges with the back end.
namespace linfo::uri {

/// The URI of `command` of `service`: (command << 8) | service.
constexpr uint32_t uri(uint32_t command, uint32_t service) { return (command << 8) | service; }

inline constexpr uint32_t kSyncRoamConfig = uri(1, 16);              ///< 272, request
inline constexpr uint32_t kAllocateChannel = uri(1, 86);             ///< 342, request
inline constexpr uint32_t kAuthToken = uri(1, 105);                  ///< 361, request
inline constexpr uint32_t kAirTicketGetSid = uri(1, 120);            ///< 376, request
inline constexpr uint32_t kGetComponentInfo = uri(1, 170);           ///< 426, request
inline constexpr uint32_t kComponentDownload = uri(1, 171);          ///< 427, request
inline constexpr uint32_t kUpdateUInfo = uri(2, 3);                  ///< 515, request and answer
inline constexpr uint32_t kSyncRoamingDataRes = uri(2, 16);          ///< 528, answer
inline constexpr uint32_t kPipAllocateChannelResp = uri(2, 86);      ///< 598, answer
inline constexpr uint32_t kAuthTokenRes = uri(2, 105);               ///< 617, answer
inline constexpr uint32_t kAirTicketGetSidRes = uri(2, 120);         ///< 632, answer
inline constexpr uint32_t kComponentDownloadRes = uri(2, 171);       ///< 683, answer
inline constexpr uint32_t kSetRoamConfig = uri(3, 16);               ///< 784, request
inline constexpr uint32_t kRefreshChannel = uri(3, 86);              ///< 854, request
inline constexpr uint32_t kGetInfoGeneric = uri(3, 105);             ///< 873, request
inline constexpr uint32_t kAirTicketBatchGetSid = uri(3, 120);       ///< 888, request
inline constexpr uint32_t kGetTemplateInfo = uri(3, 169);            ///< 937, request
inline constexpr uint32_t kComponentDownload2 = uri(3, 171);         ///< 939, request
inline constexpr uint32_t kSetRoamingDataRes = uri(4, 16);           ///< 1040, answer
inline constexpr uint32_t kPipRefreshChannelResp = uri(4, 86);       ///< 1110, answer
inline constexpr uint32_t kGetInfoGenericRes = uri(4, 105);          ///< 1129, answer
inline constexpr uint32_t kQuerySafetyLevel = uri(4, 114);           ///< 1138, request
inline constexpr uint32_t kAirTicketBatchGetSidRes = uri(4, 120);    ///< 1144, answer
inline constexpr uint32_t kRemoveSess = uri(5, 6);                   ///< 1286, request and answer
inline constexpr uint32_t kRegisterUser = uri(5, 10);                ///< 1290, request
inline constexpr uint32_t kSetRoamConfig2 = uri(5, 16);              ///< 1296, request
inline constexpr uint32_t kReleaseChannelName = uri(5, 86);          ///< 1366, request
inline constexpr uint32_t kPushVersionInfo = uri(5, 88);             ///< 1368, answer
inline constexpr uint32_t kSetInfoGeneric = uri(5, 105);             ///< 1385, request
inline constexpr uint32_t kGetQuerySafetyLevelRes = uri(5, 114);     ///< 1394, answer
inline constexpr uint32_t kGetTemplateInfoRes = uri(5, 169);         ///< 1449, answer
inline constexpr uint32_t kSetRoamingDataRes2 = uri(6, 16);          ///< 1552, answer
inline constexpr uint32_t kPipReleaseChannelNameResp = uri(6, 86);   ///< 1622, answer
inline constexpr uint32_t kSetInfoGenericRes = uri(6, 105);          ///< 1641, answer
inline constexpr uint32_t kGetAndCheckUInfo = uri(7, 3);             ///< 1795, request
inline constexpr uint32_t kRegisterFenmarUdbResp = uri(7, 10);       ///< 1802, answer
inline constexpr uint32_t kDestroyChannel = uri(7, 86);              ///< 1878, request
inline constexpr uint32_t kGetZipComponentInfoBigRes = uri(7, 170);  ///< 1962, answer
inline constexpr uint32_t kGetAndCheckUInfoRes = uri(8, 3);          ///< 2051, answer
inline constexpr uint32_t kSyncQList = uri(8, 6);                    ///< 2054, request and answer
inline constexpr uint32_t kPipDestroyChannelResp = uri(8, 86);       ///< 2134, answer
inline constexpr uint32_t kSyncQListRes = uri(9, 6);                 ///< 2310, answer
inline constexpr uint32_t kSyncMList = uri(9, 7);                    ///< 2311, request
inline constexpr uint32_t kAddQList = uri(10, 6);                    ///< 2566, request
inline constexpr uint32_t kSyncMyListRes = uri(10, 7);               ///< 2567, answer
inline constexpr uint32_t kAllocateChannel20 = uri(10, 86);          ///< 2646, request
inline constexpr uint32_t kPushDataToAntiService = uri(10, 211);     ///< 2771, request
inline constexpr uint32_t kAddQListRes = uri(11, 6);                 ///< 2822, answer
inline constexpr uint32_t kPipAllocateChannel20Resp = uri(11, 86);   ///< 2902, answer
inline constexpr uint32_t kPushDataToClient = uri(11, 211);          ///< 3027, answer
inline constexpr uint32_t kRemoveQList = uri(12, 6);                 ///< 3078, request
inline constexpr uint32_t kRemoveQListRes = uri(13, 6);              ///< 3334, answer
inline constexpr uint32_t kChangeRemark = uri(16, 6);                ///< 4102, request
inline constexpr uint32_t kRemarkSListSidNameRes = uri(17, 6);       ///< 4358, answer
inline constexpr uint32_t kSyncSList = uri(18, 6);                   ///< 4614, request
inline constexpr uint32_t kPushDataToServer = uri(18, 211);          ///< 4819, request
inline constexpr uint32_t kSyncSListRes = uri(19, 6);                ///< 4870, answer
inline constexpr uint32_t kAddSess = uri(20, 6);                     ///< 5126, request and answer
inline constexpr uint32_t kRefreshUser = uri(35, 86);                ///< 9046, request
inline constexpr uint32_t kPipRefreshUserResp = uri(36, 86);         ///< 9302, answer
inline constexpr uint32_t kDestroyUser = uri(37, 86);                ///< 9558, request
inline constexpr uint32_t kPipDestroyUserResp = uri(38, 86);         ///< 9814, answer
inline constexpr uint32_t kOnlineStatusNotify = uri(55, 104);        ///< 14184, answer
inline constexpr uint32_t kSessionInfo = uri(71, 7);                 ///< 18183, request and answer
inline constexpr uint32_t kLeaveGuild = uri(73, 7);                  ///< 18695, request and answer
inline constexpr uint32_t kSettleGuild = uri(78, 7);                 ///< 19975, request and answer
inline constexpr uint32_t kGuildInfo = uri(81, 7);                   ///< 20743, request
inline constexpr uint32_t kGetGuildInfoRes = uri(82, 7);             ///< 20999, answer
inline constexpr uint32_t kCheckBeginner = uri(110, 233);            ///< 28393, request
inline constexpr uint32_t kCheckBeginnerRes = uri(111, 233);         ///< 28649, answer
inline constexpr uint32_t kGetCodeRes = uri(129, 4);                 ///< 33028, answer
inline constexpr uint32_t kGetOnlineStatus = uri(181, 22);           ///< 46358, request
inline constexpr uint32_t kGetOnlineStRes = uri(182, 22);            ///< 46614, answer
inline constexpr uint32_t kKickSomeClient = uri(183, 22);            ///< 46870, request
inline constexpr uint32_t kKickSomeClientRes = uri(184, 22);         ///< 47126, answer
inline constexpr uint32_t kSyncLeaveList = uri(245, 7);              ///< 62727, request
inline constexpr uint32_t kSyncLeaveListRes = uri(246, 7);           ///< 62983, answer
inline constexpr uint32_t kServiceText = uri(257, 172);              ///< 65964, request
inline constexpr uint32_t kApplyList = uri(299, 3);                  ///< 76547, request
inline constexpr uint32_t kApplyListRes = uri(300, 3);               ///< 76803, answer
inline constexpr uint32_t kAbandon = uri(301, 3);                    ///< 77059, request
inline constexpr uint32_t kAbandonApplyRes = uri(302, 3);            ///< 77315, answer
inline constexpr uint32_t kPrepareCheck = uri(303, 3);               ///< 77571, request
inline constexpr uint32_t kPreCheckApplyRes = uri(304, 3);           ///< 77827, answer
inline constexpr uint32_t kApplyGuild = uri(305, 3);                 ///< 78083, request
inline constexpr uint32_t kApplyRes = uri(306, 3);                   ///< 78339, answer
inline constexpr uint32_t kServerNotice = uri(307, 3);               ///< 78595, answer
inline constexpr uint32_t kServerText = uri(308, 3);                 ///< 78851, answer
inline constexpr uint32_t kInviteCodeApply = uri(309, 17);           ///< 79121, request
inline constexpr uint32_t kInviteCodeApplyRes = uri(400, 17);        ///< 102417, answer
inline constexpr uint32_t kXjopenLinkdDown = uri(3000, 210);         ///< 768210, answer
inline constexpr uint32_t kOpenLinkUp = uri(3001, 210);              ///< 768466, request

}  // namespace linfo::uri
