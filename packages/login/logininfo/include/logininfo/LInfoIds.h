#pragma once

#include <cstdint>

/// \file
/// Every identifier that crosses the module's boundary: of the send records,
/// the host events, the session properties, the user-interface requests and
/// the events.

/// The module's names: the identifiers, URIs and property keys of its
/// boundary, and the record tables (LInfoRecords.h).
namespace linfo {

/// \name Send records (LInfoSendRecord.h): LInfoSendRecord::id
/// @{
inline constexpr uint32_t kSendMessage = 90101;  ///< payload: const sox::Marshallable*
inline constexpr uint32_t kSendRaw = 90102;      ///< payload: const std::string*
/// @}

/// \name Host events (LInfoHostEvents.h)
/// @{
inline constexpr uint32_t kHostLoginState = 90001;      ///< \ref LInfoHostLoginState
inline constexpr uint32_t kHostLoginFacts = 14004;      ///< \ref LInfoHostLoginFacts
inline constexpr uint32_t kLoginStateLoggedIn = 5;      ///< LInfoHostLoginState::state: logged in
inline constexpr uint32_t kLoginStateSessionOver = 12;  ///< LInfoHostLoginState::state: the session is over
/// @}

/// \name Session property keys (ILoginProtoHost::getProperty)
/// @{
inline constexpr int kPropUid = 102;            ///< the own uid: a uint32
inline constexpr int kPropCookie = 103;         ///< the login cookie: a std::string
inline constexpr int kPropWanIp = 104;          ///< the public IPv4 address: a uint32
inline constexpr int kPropValue106 = 106;       ///< a uint32 the session holds
inline constexpr int kPropUdb = 108;            ///< the account name: a std::string
inline constexpr int kPropPasswd = 112;         ///< the account's credential: a std::string
inline constexpr int kPropClientVersion = 113;  ///< the client's version text: a std::string
/// @}

/// The user-interface request ids (LInfoRequests.h), each of the record
/// named beside it; ILoginProtoMod::getReqIds lists them.
namespace req {
inline constexpr uint32_t kPrepareCheck = 91000;           ///< \ref LInfoReqPrepareCheck
inline constexpr uint32_t kApplyGuild = 91001;             ///< \ref LInfoReqApplyGuild
inline constexpr uint32_t kInviteCodeApply = 91002;        ///< \ref LInfoReqInviteCodeApply
inline constexpr uint32_t kApplyList = 91003;              ///< \ref LInfoReqApplyList
inline constexpr uint32_t kAbandon = 91004;                ///< \ref LInfoReqAbandon
inline constexpr uint32_t kSyncLeaveList = 91005;          ///< \ref LInfoReqSyncLeaveList
inline constexpr uint32_t kAddQList = 91006;               ///< \ref LInfoReqAddQList
inline constexpr uint32_t kRemoveQList = 91007;            ///< \ref LInfoReqRemoveQList
inline constexpr uint32_t kAddFavor = 91008;               ///< \ref LInfoReqAddFavor
inline constexpr uint32_t kRemoveFavor = 91009;            ///< \ref LInfoReqRemoveFavor
inline constexpr uint32_t kChangeSidRemarkName = 91010;    ///< \ref LInfoReqChangeSidRemarkName
inline constexpr uint32_t kSyncUInfo = 91011;              ///< \ref LInfoReqSyncUInfo
inline constexpr uint32_t kUpdateUInfo = 91012;            ///< \ref LInfoReqUpdateUInfo
inline constexpr uint32_t kPipRefreshUser = 91013;         ///< \ref LInfoReqPipRefreshUser
inline constexpr uint32_t kPipDestroyUser = 91014;         ///< \ref LInfoReqPipDestroyUser
inline constexpr uint32_t kPipAllocateChannel = 91015;     ///< \ref LInfoReqPipAllocateChannel
inline constexpr uint32_t kPipAllocateChannel2 = 91016;    ///< \ref LInfoReqPipAllocateChannel2
inline constexpr uint32_t kPipRefreshChannel = 91017;      ///< \ref LInfoReqPipRefreshChannel
inline constexpr uint32_t kPipReleaseChannelName = 91018;  ///< \ref LInfoReqPipReleaseChannelName
inline constexpr uint32_t kPipDestroyChannel = 91019;      ///< \ref LInfoReqPipDestroyChannel
inline constexpr uint32_t kPipAuthToken = 91020;           ///< \ref LInfoReqPipAuthToken
inline constexpr uint32_t kPipGetInfoGeneric = 91021;      ///< \ref LInfoReqPipGetInfoGeneric
inline constexpr uint32_t kPipSetInfoGeneric = 91022;      ///< \ref LInfoReqPipSetInfoGeneric
inline constexpr uint32_t kPipRegisterUser = 91023;        ///< \ref LInfoReqPipRegisterUser
inline constexpr uint32_t kGetComponentInfo = 91024;       ///< \ref LInfoReqGetComponentInfo
inline constexpr uint32_t kGetTemplateInfo = 91025;        ///< \ref LInfoReqGetTemplateInfo
inline constexpr uint32_t kComponentDownload = 91026;      ///< \ref LInfoReqComponentDownload
inline constexpr uint32_t kComponentDownload2 = 91027;     ///< \ref LInfoReqComponentDownload2
inline constexpr uint32_t kAirTicketGetSid = 91028;        ///< \ref LInfoReqAirTicketGetSid
inline constexpr uint32_t kAirTicketBatchGetSid = 91029;   ///< \ref LInfoReqAirTicketBatchGetSid
inline constexpr uint32_t kPushDataToServer = 91030;       ///< \ref LInfoReqPushDataToServer
inline constexpr uint32_t kSendXJOpenLinkMsg = 91031;      ///< \ref LInfoReqSendXJOpenLinkMsg
inline constexpr uint32_t kCheckBeginner = 91032;          ///< \ref LInfoReqCheckBeginner
inline constexpr uint32_t kSendServiceText = 91033;        ///< \ref LInfoReqSendServiceText
inline constexpr uint32_t kGetOnlineStatus = 91034;        ///< \ref LInfoReqGetOnlineStatus
inline constexpr uint32_t kKickSomeClient = 91035;         ///< \ref LInfoReqKickSomeClient
inline constexpr uint32_t kGetQuerySafetyLevel = 91036;    ///< \ref LInfoReqGetQuerySafetyLevel
inline constexpr uint32_t kSyncRoamConfig = 91037;         ///< \ref LInfoReqSyncRoamConfig
inline constexpr uint32_t kSetRoamConfig = 91038;          ///< \ref LInfoReqSetRoamConfig
inline constexpr uint32_t kSetRoamConfig2 = 91039;         ///< \ref LInfoReqSetRoamConfig2
inline constexpr uint32_t kSetImid = 91042;                ///< \ref LInfoReqSetImid
inline constexpr uint32_t kSyncMList = 91043;              ///< \ref LInfoReqSyncMList
inline constexpr uint32_t kGetGuildInfo = 91060;           ///< \ref LInfoReqGetGuildInfo
inline constexpr uint32_t kLeaveGuild = 91061;             ///< \ref LInfoReqLeaveGuild
inline constexpr uint32_t kSettleGuild = 91062;            ///< \ref LInfoReqSettleGuild
inline constexpr uint32_t kGetSessionInfo = 91063;         ///< \ref LInfoReqGetSessionInfo
}  // namespace req

/// The ids of the events posted to the host (LInfoEvents.h), each of the
/// record named beside it.
namespace evt {
inline constexpr uint32_t kUInfo = 91000;                  ///< \ref LInfoEvtUInfo
inline constexpr uint32_t kApplyRes = 91001;               ///< \ref LInfoEvtApplyRes
inline constexpr uint32_t kPreCheckApplyRes = 91002;       ///< \ref LInfoEvtPreCheckApplyRes
inline constexpr uint32_t kInviteCodeApplyRes = 91003;     ///< \ref LInfoEvtInviteCodeApplyRes
inline constexpr uint32_t kApplyList = 91004;              ///< \ref LInfoEvtApplyList
inline constexpr uint32_t kApplyGuild = 91005;             ///< \ref LInfoEvtApplyGuild
inline constexpr uint32_t kGuildInfo = 91006;              ///< \ref LInfoEvtGuildInfo
inline constexpr uint32_t kLeaveGuild = 91007;             ///< \ref LInfoEvtLeaveGuild
inline constexpr uint32_t kSettleGuild = 91008;            ///< \ref LInfoEvtSettleGuild
inline constexpr uint32_t kSessionInfo = 91009;            ///< \ref LInfoEvtSessionInfo
inline constexpr uint32_t kLeaveList = 91010;              ///< \ref LInfoEvtLeaveList
inline constexpr uint32_t kUpdateUInfoFailed = 91011;      ///< \ref LInfoEvtUpdateUInfoFailed
inline constexpr uint32_t kServerText = 91012;             ///< \ref LInfoEvtServerText
inline constexpr uint32_t kServerNotice = 91013;           ///< \ref LInfoEvtServerNotice
inline constexpr uint32_t kPipAllocateChannel = 91100;     ///< \ref LInfoEvtPipAllocateChannel
inline constexpr uint32_t kPipAllocateChannel20 = 91101;   ///< \ref LInfoEvtPipAllocateChannel20
inline constexpr uint32_t kPipRefreshChannel = 91102;      ///< \ref LInfoEvtPipRefreshChannel
inline constexpr uint32_t kPipReleaseChannelName = 91103;  ///< \ref LInfoEvtPipReleaseChannelName
inline constexpr uint32_t kPipDestroyChannel = 91104;      ///< \ref LInfoEvtPipDestroyChannel
inline constexpr uint32_t kPipRefreshUser = 91105;         ///< \ref LInfoEvtPipRefreshUser
inline constexpr uint32_t kPipDestroyUser = 91106;         ///< \ref LInfoEvtPipDestroyUser
inline constexpr uint32_t kRegisterFenmarUdb = 91107;      ///< \ref LInfoEvtRegisterFenmarUdb
inline constexpr uint32_t kGetInfoGeneric = 91108;         ///< \ref LInfoEvtGetInfoGeneric
inline constexpr uint32_t kSetInfoGeneric = 91109;         ///< \ref LInfoEvtSetInfoGeneric
inline constexpr uint32_t kAuthToken = 91110;              ///< \ref LInfoEvtAuthToken
inline constexpr uint32_t kZipComponentInfo = 14007;       ///< \ref LInfoEvtZipComponentInfo
inline constexpr uint32_t kTemplateInfo = 14008;           ///< \ref LInfoEvtTemplateInfo
inline constexpr uint32_t kComponentDownload = 14009;      ///< \ref LInfoEvtComponentDownload
inline constexpr uint32_t kAirTicketGetSid = 14010;        ///< \ref LInfoEvtAirTicketGetSid
inline constexpr uint32_t kAirTicketBatchGetSid = 14011;   ///< \ref LInfoEvtAirTicketBatchGetSid
inline constexpr uint32_t kXjopenLinkdDown = 14012;        ///< \ref LInfoEvtXjopenLinkdDown
inline constexpr uint32_t kQuerySafetyLevel = 14016;       ///< \ref LInfoEvtQuerySafetyLevel
inline constexpr uint32_t kSyncRoamingData = 14017;        ///< \ref LInfoEvtSyncRoamingData
inline constexpr uint32_t kSetRoamingData = 14018;         ///< \ref LInfoEvtSetRoamingData
inline constexpr uint32_t kSetRoamingData2 = 14019;        ///< \ref LInfoEvtSetRoamingData2
inline constexpr uint32_t kPushVersionInfo = 14020;        ///< \ref LInfoEvtPushVersionInfo
inline constexpr uint32_t kPushDataToClient = 14021;       ///< \ref LInfoEvtPushDataToClient
inline constexpr uint32_t kCheckBeginner = 14022;          ///< \ref LInfoEvtCheckBeginner
inline constexpr uint32_t kGetOnlineSt = 14023;            ///< \ref LInfoEvtGetOnlineSt
inline constexpr uint32_t kKickSomeClient = 14024;         ///< \ref LInfoEvtKickSomeClient
inline constexpr uint32_t kGetCode = 14027;                ///< \ref LInfoEvtGetCode
inline constexpr uint32_t kChannelHasDatabase = 14029;     ///< \ref LInfoEvtChannelHasDatabase
inline constexpr uint32_t kOnlineStatusNotify = 14030;     ///< \ref LInfoEvtOnlineStatusNotify
}  // namespace evt

}  // namespace linfo
