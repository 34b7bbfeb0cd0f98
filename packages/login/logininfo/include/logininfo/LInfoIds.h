#pragma once

#include <cstdint>

// Every identifier that crosses the module's boundary.
namespace linfo {

/// Send records (LInfoSendRecord.h).
inline constexpr uint32_t kSendMessage = 90101;  ///< payload: const sox::Marshallable*
inline constexpr uint32_t kSendRaw = 90102;      ///< payload: const std::string*

/// Host events (LInfoHostEvents.h).
inline constexpr uint32_t kHostLoginState = 90001;
inline constexpr uint32_t kHostLoginFacts = 14004;
inline constexpr uint32_t kLoginStateLoggedIn = 5;
inline constexpr uint32_t kLoginStateSessionOver = 12;

/// Session property keys (ILoginProtoHost::getProperty).
inline constexpr int kPropUid = 102;            ///< uint32
inline constexpr int kPropCookie = 103;         ///< std::string
inline constexpr int kPropWanIp = 104;          ///< uint32
inline constexpr int kPropValue106 = 106;       ///< uint32
inline constexpr int kPropUdb = 108;            ///< std::string
inline constexpr int kPropPasswd = 112;         ///< std::string
inline constexpr int kPropClientVersion = 113;  ///< std::string

// User-interface requests (LInfoRequests.h).
namespace req {
inline constexpr uint32_t kPrepareCheck = 91000;
inline constexpr uint32_t kApplyGuild = 91001;
inline constexpr uint32_t kInviteCodeApply = 91002;
inline constexpr uint32_t kApplyList = 91003;
inline constexpr uint32_t kAbandon = 91004;
inline constexpr uint32_t kSyncLeaveList = 91005;
inline constexpr uint32_t kAddQList = 91006;
inline constexpr uint32_t kRemoveQList = 91007;
inline constexpr uint32_t kAddFavor = 91008;
inline constexpr uint32_t kRemoveFavor = 91009;
inline constexpr uint32_t kChangeSidRemarkName = 91010;
inline constexpr uint32_t kSyncUInfo = 91011;
inline constexpr uint32_t kUpdateUInfo = 91012;
inline constexpr uint32_t kPipRefreshUser = 91013;
inline constexpr uint32_t kPipDestroyUser = 91014;
inline constexpr uint32_t kPipAllocateChannel = 91015;
inline constexpr uint32_t kPipAllocateChannel2 = 91016;
inline constexpr uint32_t kPipRefreshChannel = 91017;
inline constexpr uint32_t kPipReleaseChannelName = 91018;
inline constexpr uint32_t kPipDestroyChannel = 91019;
inline constexpr uint32_t kPipAuthToken = 91020;
inline constexpr uint32_t kPipGetInfoGeneric = 91021;
inline constexpr uint32_t kPipSetInfoGeneric = 91022;
inline constexpr uint32_t kPipRegisterUser = 91023;
inline constexpr uint32_t kGetComponentInfo = 91024;
inline constexpr uint32_t kGetTemplateInfo = 91025;
inline constexpr uint32_t kComponentDownload = 91026;
inline constexpr uint32_t kComponentDownload2 = 91027;
inline constexpr uint32_t kAirTicketGetSid = 91028;
inline constexpr uint32_t kAirTicketBatchGetSid = 91029;
inline constexpr uint32_t kPushDataToServer = 91030;
inline constexpr uint32_t kSendXJOpenLinkMsg = 91031;
inline constexpr uint32_t kCheckBeginner = 91032;
inline constexpr uint32_t kSendServiceText = 91033;
inline constexpr uint32_t kGetOnlineStatus = 91034;
inline constexpr uint32_t kKickSomeClient = 91035;
inline constexpr uint32_t kGetQuerySafetyLevel = 91036;
inline constexpr uint32_t kSyncRoamConfig = 91037;
inline constexpr uint32_t kSetRoamConfig = 91038;
inline constexpr uint32_t kSetRoamConfig2 = 91039;
inline constexpr uint32_t kSetImid = 91042;
inline constexpr uint32_t kSyncMList = 91043;
inline constexpr uint32_t kGetGuildInfo = 91060;
inline constexpr uint32_t kLeaveGuild = 91061;
inline constexpr uint32_t kSettleGuild = 91062;
inline constexpr uint32_t kGetSessionInfo = 91063;
}  // namespace req

// Events posted to the host (LInfoEvents.h).
namespace evt {
inline constexpr uint32_t kUInfo = 91000;
inline constexpr uint32_t kApplyRes = 91001;
inline constexpr uint32_t kPreCheckApplyRes = 91002;
inline constexpr uint32_t kInviteCodeApplyRes = 91003;
inline constexpr uint32_t kApplyList = 91004;
inline constexpr uint32_t kApplyGuild = 91005;
inline constexpr uint32_t kGuildInfo = 91006;
inline constexpr uint32_t kLeaveGuild = 91007;
inline constexpr uint32_t kSettleGuild = 91008;
inline constexpr uint32_t kSessionInfo = 91009;
inline constexpr uint32_t kLeaveList = 91010;
inline constexpr uint32_t kUpdateUInfoFailed = 91011;
inline constexpr uint32_t kServerText = 91012;
inline constexpr uint32_t kServerNotice = 91013;
inline constexpr uint32_t kPipAllocateChannel = 91100;
inline constexpr uint32_t kPipAllocateChannel20 = 91101;
inline constexpr uint32_t kPipRefreshChannel = 91102;
inline constexpr uint32_t kPipReleaseChannelName = 91103;
inline constexpr uint32_t kPipDestroyChannel = 91104;
inline constexpr uint32_t kPipRefreshUser = 91105;
inline constexpr uint32_t kPipDestroyUser = 91106;
inline constexpr uint32_t kRegisterFenmarUdb = 91107;
inline constexpr uint32_t kGetInfoGeneric = 91108;
inline constexpr uint32_t kSetInfoGeneric = 91109;
inline constexpr uint32_t kAuthToken = 91110;
inline constexpr uint32_t kZipComponentInfo = 14007;
inline constexpr uint32_t kTemplateInfo = 14008;
inline constexpr uint32_t kComponentDownload = 14009;
inline constexpr uint32_t kAirTicketGetSid = 14010;
inline constexpr uint32_t kAirTicketBatchGetSid = 14011;
inline constexpr uint32_t kXjopenLinkdDown = 14012;
inline constexpr uint32_t kQuerySafetyLevel = 14016;
inline constexpr uint32_t kSyncRoamingData = 14017;
inline constexpr uint32_t kSetRoamingData = 14018;
inline constexpr uint32_t kSetRoamingData2 = 14019;
inline constexpr uint32_t kPushVersionInfo = 14020;
inline constexpr uint32_t kPushDataToClient = 14021;
inline constexpr uint32_t kCheckBeginner = 14022;
inline constexpr uint32_t kGetOnlineSt = 14023;
inline constexpr uint32_t kKickSomeClient = 14024;
inline constexpr uint32_t kGetCode = 14027;
inline constexpr uint32_t kChannelHasDatabase = 14029;
inline constexpr uint32_t kOnlineStatusNotify = 14030;
}  // namespace evt

}  // namespace linfo
