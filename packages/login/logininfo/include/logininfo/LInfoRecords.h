#pragma once

// Every record type that crosses the host boundary, each declaring its
// fields (LInfoRecord.h): tools show and build records by walking these
// lists, so that a record added to the headers and to its list is known to
// all of them at once.

#include <tuple>

#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"

namespace linfo {

// The user-interface request records, one per request id.
using RequestRecords =
    std::tuple<LInfoReqPrepareCheck, LInfoReqApplyGuild, LInfoReqInviteCodeApply, LInfoReqApplyList, LInfoReqAbandon,
               LInfoReqSyncLeaveList, LInfoReqAddQList, LInfoReqRemoveQList, LInfoReqAddFavor, LInfoReqRemoveFavor,
               LInfoReqChangeSidRemarkName, LInfoReqSyncUInfo, LInfoReqUpdateUInfo, LInfoReqSetImid, LInfoReqSyncMList,
               LInfoReqGetGuildInfo, LInfoReqLeaveGuild, LInfoReqSettleGuild, LInfoReqGetSessionInfo,
               LInfoReqPipRefreshUser, LInfoReqPipDestroyUser, LInfoReqPipAllocateChannel, LInfoReqPipAllocateChannel2,
               LInfoReqPipRefreshChannel, LInfoReqPipReleaseChannelName, LInfoReqPipDestroyChannel,
               LInfoReqPipAuthToken, LInfoReqPipGetInfoGeneric, LInfoReqPipSetInfoGeneric, LInfoReqPipRegisterUser,
               LInfoReqGetComponentInfo, LInfoReqGetTemplateInfo, LInfoReqComponentDownload, LInfoReqComponentDownload2,
               LInfoReqAirTicketGetSid, LInfoReqAirTicketBatchGetSid, LInfoReqPushDataToServer,
               LInfoReqSendXJOpenLinkMsg, LInfoReqCheckBeginner, LInfoReqSendServiceText, LInfoReqGetOnlineStatus,
               LInfoReqKickSomeClient, LInfoReqGetQuerySafetyLevel, LInfoReqSyncRoamConfig, LInfoReqSetRoamConfig,
               LInfoReqSetRoamConfig2>;

// The event records, one per event id.
using EventRecords =
    std::tuple<LInfoEvtUInfo, LInfoEvtApplyRes, LInfoEvtPreCheckApplyRes, LInfoEvtInviteCodeApplyRes, LInfoEvtApplyList,
               LInfoEvtApplyGuild, LInfoEvtGuildInfo, LInfoEvtLeaveGuild, LInfoEvtSettleGuild, LInfoEvtSessionInfo,
               LInfoEvtLeaveList, LInfoEvtUpdateUInfoFailed, LInfoEvtServerText, LInfoEvtServerNotice,
               LInfoEvtChannelHasDatabase, LInfoEvtPipAllocateChannel, LInfoEvtPipAllocateChannel20,
               LInfoEvtPipRefreshChannel, LInfoEvtPipReleaseChannelName, LInfoEvtPipDestroyChannel,
               LInfoEvtPipRefreshUser, LInfoEvtPipDestroyUser, LInfoEvtRegisterFenmarUdb, LInfoEvtGetInfoGeneric,
               LInfoEvtSetInfoGeneric, LInfoEvtAuthToken, LInfoEvtZipComponentInfo, LInfoEvtTemplateInfo,
               LInfoEvtComponentDownload, LInfoEvtAirTicketGetSid, LInfoEvtAirTicketBatchGetSid,
               LInfoEvtXjopenLinkdDown, LInfoEvtQuerySafetyLevel, LInfoEvtSyncRoamingData, LInfoEvtSetRoamingData,
               LInfoEvtSetRoamingData2, LInfoEvtPushVersionInfo, LInfoEvtPushDataToClient, LInfoEvtCheckBeginner,
               LInfoEvtGetOnlineSt, LInfoEvtKickSomeClient, LInfoEvtGetCode, LInfoEvtOnlineStatusNotify>;

}  // namespace linfo
