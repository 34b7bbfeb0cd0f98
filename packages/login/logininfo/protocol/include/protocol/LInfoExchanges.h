#pragma once

// Every exchange of the module with the back end, each stated once: the
// requests it sends (URI, back-end service, message) and the answers and
// pushes it decodes (URI, message, the manager and operation that handle
// it). The response dispatcher, the message catalog and the sender's routes
// are built from these rows, and a row whose message differs from what its
// sender or handler uses does not compile.
//
// A request row's message is the type the module builds; sox::Marshallable
// means a message the user interface built, std::string bytes packed
// before the send. URIs are the names of logininfo/LInfoUris.h.

#include <string>
#include <type_traits>

#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "logininfo/LInfoUris.h"
#include "protocol/LInfoMiscMessages.h"
#include "protocol/LInfoPipMessages.h"
#include "sox/Marshallable.h"
#include "sox/PropSet.h"
#include "sox/Unpack.h"
#include "protocol/LInfoCommonMessages.h"

// X(uri, service, message)
#define LINFO_REQUESTS(X)                                      \
    X(kSyncRoamConfig, "default", PUint32Pair)                 \
    X(kAllocateChannel, "pipm", PPipAllocateChannel)           \
    X(kAuthToken, "xauthd", PString)                           \
    X(kAirTicketGetSid, "default", PUint32)                    \
    X(kGetComponentInfo, "default", PGetComponentInfo)         \
    X(kComponentDownload, "default", PComponentDownload)       \
    X(kUpdateUInfo, "UInfo", sox::Marshallable)                \
    X(kSetRoamConfig, "default", PRoamingData)                 \
    X(kRefreshChannel, "pipm", PUint32String)                  \
    X(kGetInfoGeneric, "xauthd", PString)                      \
    X(kAirTicketBatchGetSid, "default", PAirTicketBatchGetSid) \
    X(kGetTemplateInfo, "default", PGetTemplateInfo)           \
    X(kComponentDownload2, "default", PComponentDownload2)     \
    X(kQuerySafetyLevel, "acct_safety", PUint32)               \
    X(kRemoveSess, "SList", PRemoveSess)                       \
    X(kRegisterUser, "default", PPipRegisterUser)              \
    X(kSetRoamConfig2, "default", PSetRoamConfig2)             \
    X(kReleaseChannelName, "pipm", PPipReleaseChannelName)     \
    X(kSetInfoGeneric, "xauthd", PString)                      \
    X(kGetAndCheckUInfo, "UInfo", PGetAndCheckUInfoReq)        \
    X(kDestroyChannel, "pipm", PUint32String)                  \
    X(kSyncQList, "SList", PEmpty)                             \
    X(kSyncMList, "SList", PSyncMListReq)                      \
    X(kAddQList, "SList", PQListItem)                          \
    X(kAllocateChannel20, "pipm", PPipAllocateChannel20)       \
    X(kPushDataToAntiService, "default", PTextPair)            \
    X(kRemoveQList, "SList", PQListItem)                       \
    X(kChangeRemark, "SList", PRemarkSListSidName)             \
    X(kSyncSList, "SList", PEmpty)                             \
    X(kPushDataToServer, "default", PPushDataToServer)         \
    X(kAddSess, "SList", PAddSess)                             \
    X(kRefreshUser, "pipm", PUint32String)                     \
    X(kDestroyUser, "pipm", PUint32String)                     \
    X(kSessionInfo, "SList", PSessionInfoReq)                  \
    X(kLeaveGuild, "SList", PLeaveGuildReq)                    \
    X(kSettleGuild, "SList", PSettleGuildReq)                  \
    X(kGuildInfo, "SList", PGetGuildInfoReq)                   \
    X(kCheckBeginner, "default", PTextPair)                    \
    X(kGetOnlineStatus, "onlineuser_ap", PGetOnlineSt)         \
    X(kKickSomeClient, "onlineuser_ap", PKickSomeClient)       \
    X(kSyncLeaveList, "SList", PSyncLeaveListReq)              \
    X(kServiceText, "default", PString)                        \
    X(kApplyList, "UInfo", PUint32)                            \
    X(kAbandon, "UInfo", PUint32)                              \
    X(kPrepareCheck, "UInfo", PUint32)                         \
    X(kApplyGuild, "UInfo", PUint32String)                     \
    X(kInviteCodeApply, "default", PUint32String)              \
    X(kOpenLinkUp, "default", std::string)

// X(uri, message, manager, operation)
#define LINFO_ANSWERS(X)                                                                                 \
    X(kUpdateUInfo, PUpdateUInfoRes, LInfoUserMgr, onUpdateUInfo)                                        \
    X(kSyncRoamingDataRes, PRoamingData, LInfoMiscMgr, onSyncRoamingDataRes)                             \
    X(kPipAllocateChannelResp, PPipAllocateChannelResp, LInfoPipMgr, onPipAllocateChannelResp)           \
    X(kAuthTokenRes, PString, LInfoPipMgr, onAuthTokenRes)                                               \
    X(kAirTicketGetSidRes, PAirTicketGetSidRes, LInfoMiscMgr, onAirTicketGetSidRes)                      \
    X(kComponentDownloadRes, PComponentDownloadRes, LInfoMiscMgr, onComponentDownloadRes)                \
    X(kSetRoamingDataRes, PSetRoamingDataRes, LInfoMiscMgr, onSetRoamingDataRes)                         \
    X(kPipRefreshChannelResp, PPipResp, LInfoPipMgr, onPipRefreshChannelResp)                            \
    X(kGetInfoGenericRes, PString, LInfoPipMgr, onGetInfoGenericRes)                                     \
    X(kAirTicketBatchGetSidRes, PAirTicketBatchGetSidRes, LInfoMiscMgr, onAirTicketBatchGetSidRes)       \
    X(kRemoveSess, PRemoveSess, LInfoSlistMgr, onRemoveSessRes)                                          \
    X(kPushVersionInfo, PPushVersionInfo, LInfoMiscMgr, onPushVersionInfo)                               \
    X(kGetQuerySafetyLevelRes, PGetQuerySafetyLevelRes, LInfoMiscMgr, onGetQuerySafetyLevelRes)          \
    X(kGetTemplateInfoRes, PGetTemplateInfoRes, LInfoMiscMgr, onGetTemplateInfoRes)                      \
    X(kSetRoamingDataRes2, PSetRoamingDataRes2, LInfoMiscMgr, onSetRoamingDataRes2)                      \
    X(kPipReleaseChannelNameResp, PPipResp, LInfoPipMgr, onPipReleaseChannelNameResp)                    \
    X(kSetInfoGenericRes, PString, LInfoPipMgr, onSetInfoGenericRes)                                     \
    X(kRegisterFenmarUdbResp, PRegisterFenmarUdbRes, LInfoPipMgr, onRegisterFenmarUdbResp)               \
    X(kGetZipComponentInfoBigRes, PGetZipComponentInfoBigRes, LInfoMiscMgr, onGetZipComponentInfoBigRes) \
    X(kGetAndCheckUInfoRes, PGetAndCheckUInfoRes, LInfoUserMgr, onGetAndCheckUInfo)                      \
    X(kSyncQList, PEmpty, LInfoSlistMgr, onResyncSList)                                                  \
    X(kPipDestroyChannelResp, PPipResp, LInfoPipMgr, onPipDestroyChannelResp)                            \
    X(kSyncQListRes, PSyncQListRes, LInfoQlistMgr, onSyncQListRes)                                       \
    X(kSyncMyListRes, PSyncMListRes, LInfoSlistMgr, onSyncMyListRes)                                     \
    X(kAddQListRes, PQListItem, LInfoQlistMgr, onAddQListRes)                                            \
    X(kPipAllocateChannel20Resp, PPipAllocateChannel20Resp, LInfoPipMgr, onPipAllocateChannel20Resp)     \
    X(kPushDataToClient, PTextPair, LInfoMiscMgr, onPushDataToClient)                                    \
    X(kRemoveQListRes, PQListItem, LInfoQlistMgr, onRemoveQListRes)                                      \
    X(kRemarkSListSidNameRes, PRemarkSListSidName, LInfoSlistMgr, onRemarkSListSidNameRes)               \
    X(kSyncSListRes, PSyncSListRes, LInfoSlistMgr, onSyncSListRes)                                       \
    X(kAddSess, PAddSess, LInfoSlistMgr, onAddSessRes)                                                   \
    X(kPipRefreshUserResp, PPipResp, LInfoPipMgr, onPipRefreshUserResp)                                  \
    X(kPipDestroyUserResp, PPipResp, LInfoPipMgr, onPipDestroyUserResp)                                  \
    X(kOnlineStatusNotify, POnlineStatusNotify, LInfoMiscMgr, onOnlineStatusNotify)                      \
    X(kSessionInfo, PropSet, LInfoSlistMgr, onSyncSInfoRes)                                              \
    X(kLeaveGuild, PLeaveGuildRes, LInfoGuildMgr, onLeaveGuild)                                          \
    X(kSettleGuild, PSettleGuildRes, LInfoGuildMgr, onSettleGuildRes)                                    \
    X(kGetGuildInfoRes, PGetGuildInfoRes, LInfoGuildMgr, onGetGuildInfoRes)                              \
    X(kCheckBeginnerRes, PCheckBeginnerRes, LInfoMiscMgr, onCheckBeginnerRes)                            \
    X(kGetCodeRes, PUint32String, LInfoMiscMgr, onGetCodeRes)                                            \
    X(kGetOnlineStRes, PGetOnlineStRes, LInfoMiscMgr, onGetOnlineStRes)                                  \
    X(kKickSomeClientRes, PUint32, LInfoMiscMgr, onKickSomeClientRes)                                    \
    X(kSyncLeaveListRes, PSyncLeaveListRes, LInfoGuildMgr, onSyncLeaveListRes)                           \
    X(kApplyListRes, PApplyListRes, LInfoUserMgr, onApplyListRes)                                        \
    X(kAbandonApplyRes, PUint32, LInfoUserMgr, onAbandonApplyRes)                                        \
    X(kPreCheckApplyRes, PUint32Pair, LInfoUserMgr, onPreCheckApplyRes)                                  \
    X(kApplyRes, PUint32Pair, LInfoUserMgr, onApplyRes)                                                  \
    X(kServerNotice, PServerNotice, LInfoUserMgr, onServerNotice)                                        \
    X(kServerText, PString, LInfoUserMgr, onServerText)                                                  \
    X(kInviteCodeApplyRes, PInviteCodeApplyRes, LInfoUserMgr, onInviteCodeApplyRes)                      \
    X(kXjopenLinkdDown, PXjopenLinkdDown, LInfoMiscMgr, onXjopenLinkdDown)

namespace linfo {

// The message and service of a request URI; only the URIs of the rows have
// one.
template <uint32_t Uri>
struct RequestOf;

#define LINFO_REQUEST_OF(uri_, service_, message_)       \
    template <>                                          \
    struct RequestOf<uri::uri_> {                        \
        using Message = message_;                        \
        static constexpr const char* service = service_; \
    };
LINFO_REQUESTS(LINFO_REQUEST_OF)
#undef LINFO_REQUEST_OF

// The message of an answer URI; only the URIs of the rows have one.
template <uint32_t Uri>
struct AnswerOf;

#define LINFO_ANSWER_OF(uri_, message_, manager_, operation_) \
    template <>                                               \
    struct AnswerOf<uri::uri_> {                              \
        using Message = message_;                             \
    };
LINFO_ANSWERS(LINFO_ANSWER_OF)
#undef LINFO_ANSWER_OF

// The manager and message of an answer's operation.
template <class Op>
struct OperationOf;
template <class Mgr, class Message>
struct OperationOf<void (Mgr::*)(const Message&)> {
    using Manager = Mgr;
    using Arg = Message;
};

// A view of a Message read in place from an answer's body, which an
// operation may take instead of the decoded message (for a long list that
// goes straight into a table, LInfoListAnswer): it names the message it
// reads as View::Message, and its constructor reads the whole body from an
// sox::Unpack, throwing where the decode would. The frame makes it over the
// packet's body and hands it to the operation within that one call.
template <class View, class Message>
concept ViewOf = requires {
    typename View::Message;
}
&&std::is_same_v<typename View::Message, Message>&& std::is_constructible_v<View, sox::Unpack&>;

// Whether the operation Op takes a Message, or a view of one.
template <class Message, auto Op>
inline constexpr bool kHandles = std::is_same_v<Message, typename OperationOf<decltype(Op)>::Arg> ||
                                 ViewOf<typename OperationOf<decltype(Op)>::Arg, Message>;

}  // namespace linfo

// The check of one answer row, where the managers are complete types.
#define LINFO_CHECK_ANSWER(uri_, message_, manager_, operation_)    \
    static_assert(linfo::kHandles<message_, &manager_::operation_>, \
                  "the operation of an answer row takes the row's message");
