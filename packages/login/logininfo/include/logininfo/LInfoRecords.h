#pragma once

/// \file
/// Every record that crosses the host boundary, each stated once: the
/// user-interface requests (id, record, the manager and operation that take
/// it) and the events (id, record, what its pointer fields carry). The
/// request dispatcher's routes, the record lists below, the tools that show
/// and build records (LInfoRecord.h), the test host's copiers and the
/// fuzzer's request ids are all made from these rows, so that a record added
/// with its row is known to all of them at once.
///
/// The manager and operation columns are names only: they are expanded where
/// the managers are known (the module's wiring), which checks that each
/// operation takes its row's record (LINFO_CHECK_REQUEST). Ids are the names
/// of linfo::req and linfo::evt (LInfoIds.h).

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <tuple>
#include <type_traits>

#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"

/// X(id, record, manager, operation). A new row goes at the end: the fuzzer
/// picks a request by its row's position, and its corpus keeps its meaning
/// only while the rows before stay where they are.
#define LINFO_UI_REQUESTS(X)                                                                          \
    X(kPrepareCheck, LInfoReqPrepareCheck, LInfoUserMgr, onReqPrepareCheck)                           \
    X(kApplyGuild, LInfoReqApplyGuild, LInfoUserMgr, onReqApplyGuild)                                 \
    X(kInviteCodeApply, LInfoReqInviteCodeApply, LInfoUserMgr, onReqInviteCodeApply)                  \
    X(kApplyList, LInfoReqApplyList, LInfoUserMgr, onReqApplyList)                                    \
    X(kAbandon, LInfoReqAbandon, LInfoUserMgr, onReqAbandon)                                          \
    X(kSyncLeaveList, LInfoReqSyncLeaveList, LInfoGuildMgr, onReqSyncLeaveList)                       \
    X(kAddQList, LInfoReqAddQList, LInfoQlistMgr, onReqAddQList)                                      \
    X(kRemoveQList, LInfoReqRemoveQList, LInfoQlistMgr, onReqRemoveQList)                             \
    X(kAddFavor, LInfoReqAddFavor, LInfoSlistMgr, onReqAddFavor)                                      \
    X(kRemoveFavor, LInfoReqRemoveFavor, LInfoSlistMgr, onReqRemoveFavor)                             \
    X(kChangeSidRemarkName, LInfoReqChangeSidRemarkName, LInfoSlistMgr, onReqChangeSidRemarkName)     \
    X(kSyncUInfo, LInfoReqSyncUInfo, LInfoUserMgr, onReqSyncUInfo)                                    \
    X(kUpdateUInfo, LInfoReqUpdateUInfo, LInfoUserMgr, onReqUpdateUInfo)                              \
    X(kPipRefreshUser, LInfoReqPipRefreshUser, LInfoPipMgr, onReqPipRefreshUser)                      \
    X(kPipDestroyUser, LInfoReqPipDestroyUser, LInfoPipMgr, onReqPipDestroyUser)                      \
    X(kPipAllocateChannel, LInfoReqPipAllocateChannel, LInfoPipMgr, onReqPipAllocateChannel)          \
    X(kPipAllocateChannel2, LInfoReqPipAllocateChannel2, LInfoPipMgr, onReqPipAllocateChannel2)       \
    X(kPipRefreshChannel, LInfoReqPipRefreshChannel, LInfoPipMgr, onReqPipRefreshChannel)             \
    X(kPipReleaseChannelName, LInfoReqPipReleaseChannelName, LInfoPipMgr, onReqPipReleaseChannelName) \
    X(kPipDestroyChannel, LInfoReqPipDestroyChannel, LInfoPipMgr, onReqPipDestroyChannel)             \
    X(kPipAuthToken, LInfoReqPipAuthToken, LInfoPipMgr, onReqPipAuthToken)                            \
    X(kPipGetInfoGeneric, LInfoReqPipGetInfoGeneric, LInfoPipMgr, onReqPipGetInfoGeneric)             \
    X(kPipSetInfoGeneric, LInfoReqPipSetInfoGeneric, LInfoPipMgr, onReqPipSetInfoGeneric)             \
    X(kPipRegisterUser, LInfoReqPipRegisterUser, LInfoPipMgr, onReqPipRegisterUser)                   \
    X(kGetComponentInfo, LInfoReqGetComponentInfo, LInfoMiscMgr, onReqGetComponentInfo)               \
    X(kGetTemplateInfo, LInfoReqGetTemplateInfo, LInfoMiscMgr, onReqGetTemplateInfo)                  \
    X(kComponentDownload, LInfoReqComponentDownload, LInfoMiscMgr, onReqComponentDownload)            \
    X(kComponentDownload2, LInfoReqComponentDownload2, LInfoMiscMgr, onReqComponentDownload2)         \
    X(kAirTicketGetSid, LInfoReqAirTicketGetSid, LInfoMiscMgr, onReqAirTicketGetSid)                  \
    X(kAirTicketBatchGetSid, LInfoReqAirTicketBatchGetSid, LInfoMiscMgr, onReqAirTicketBatchGetSid)   \
    X(kPushDataToServer, LInfoReqPushDataToServer, LInfoMiscMgr, onReqPushDataToServer)               \
    X(kSendXJOpenLinkMsg, LInfoReqSendXJOpenLinkMsg, LInfoMiscMgr, onReqSendXJOpenLinkMsg)            \
    X(kCheckBeginner, LInfoReqCheckBeginner, LInfoMiscMgr, onReqCheckBeginner)                        \
    X(kSendServiceText, LInfoReqSendServiceText, LInfoMiscMgr, onReqSendServiceText)                  \
    X(kGetOnlineStatus, LInfoReqGetOnlineStatus, LInfoMiscMgr, onReqGetOnlineStatus)                  \
    X(kKickSomeClient, LInfoReqKickSomeClient, LInfoMiscMgr, onReqKickSomeClient)                     \
    X(kGetQuerySafetyLevel, LInfoReqGetQuerySafetyLevel, LInfoMiscMgr, onReqGetQuerySafetyLevel)      \
    X(kSyncRoamConfig, LInfoReqSyncRoamConfig, LInfoMiscMgr, onReqSyncRoamConfig)                     \
    X(kSetRoamConfig, LInfoReqSetRoamConfig, LInfoMiscMgr, onReqSetRoamConfig)                        \
    X(kSetRoamConfig2, LInfoReqSetRoamConfig2, LInfoMiscMgr, onReqSetRoamConfig2)                     \
    X(kSetImid, LInfoReqSetImid, LInfoUserMgr, onReqSetImid)                                          \
    X(kSyncMList, LInfoReqSyncMList, LInfoSlistMgr, onReqSyncMList)                                   \
    X(kGetGuildInfo, LInfoReqGetGuildInfo, LInfoGuildMgr, onReqGetGuildInfo)                          \
    X(kLeaveGuild, LInfoReqLeaveGuild, LInfoGuildMgr, onReqLeaveGuild)                                \
    X(kSettleGuild, LInfoReqSettleGuild, LInfoGuildMgr, onReqSettleGuild)                             \
    X(kGetSessionInfo, LInfoReqGetSessionInfo, LInfoSlistMgr, onReqGetSessionInfo)

/// X(id, record, pointers): what the record's pointer fields address while
/// postEvent runs (linfo::EventPointers).
#define LINFO_EVENTS(X)                                             \
    X(kUInfo, LInfoEvtUInfo, kAnswer)                               \
    X(kApplyRes, LInfoEvtApplyRes, kNone)                           \
    X(kPreCheckApplyRes, LInfoEvtPreCheckApplyRes, kNone)           \
    X(kInviteCodeApplyRes, LInfoEvtInviteCodeApplyRes, kNone)       \
    X(kApplyList, LInfoEvtApplyList, kNone)                         \
    X(kApplyGuild, LInfoEvtApplyGuild, kNone)                       \
    X(kGuildInfo, LInfoEvtGuildInfo, kNone)                         \
    X(kLeaveGuild, LInfoEvtLeaveGuild, kNone)                       \
    X(kSettleGuild, LInfoEvtSettleGuild, kNone)                     \
    X(kSessionInfo, LInfoEvtSessionInfo, kProps)                    \
    X(kLeaveList, LInfoEvtLeaveList, kNone)                         \
    X(kUpdateUInfoFailed, LInfoEvtUpdateUInfoFailed, kNone)         \
    X(kServerText, LInfoEvtServerText, kNone)                       \
    X(kServerNotice, LInfoEvtServerNotice, kNone)                   \
    X(kChannelHasDatabase, LInfoEvtChannelHasDatabase, kNone)       \
    X(kPipAllocateChannel, LInfoEvtPipAllocateChannel, kNone)       \
    X(kPipAllocateChannel20, LInfoEvtPipAllocateChannel20, kNone)   \
    X(kPipRefreshChannel, LInfoEvtPipRefreshChannel, kNone)         \
    X(kPipReleaseChannelName, LInfoEvtPipReleaseChannelName, kNone) \
    X(kPipDestroyChannel, LInfoEvtPipDestroyChannel, kNone)         \
    X(kPipRefreshUser, LInfoEvtPipRefreshUser, kNone)               \
    X(kPipDestroyUser, LInfoEvtPipDestroyUser, kNone)               \
    X(kRegisterFenmarUdb, LInfoEvtRegisterFenmarUdb, kNone)         \
    X(kGetInfoGeneric, LInfoEvtGetInfoGeneric, kNone)               \
    X(kSetInfoGeneric, LInfoEvtSetInfoGeneric, kNone)               \
    X(kAuthToken, LInfoEvtAuthToken, kNone)                         \
    X(kZipComponentInfo, LInfoEvtZipComponentInfo, kParts)          \
    X(kTemplateInfo, LInfoEvtTemplateInfo, kParts)                  \
    X(kComponentDownload, LInfoEvtComponentDownload, kNone)         \
    X(kAirTicketGetSid, LInfoEvtAirTicketGetSid, kNone)             \
    X(kAirTicketBatchGetSid, LInfoEvtAirTicketBatchGetSid, kParts)  \
    X(kXjopenLinkdDown, LInfoEvtXjopenLinkdDown, kNone)             \
    X(kQuerySafetyLevel, LInfoEvtQuerySafetyLevel, kParts)          \
    X(kSyncRoamingData, LInfoEvtSyncRoamingData, kNone)             \
    X(kSetRoamingData, LInfoEvtSetRoamingData, kNone)               \
    X(kSetRoamingData2, LInfoEvtSetRoamingData2, kNone)             \
    X(kPushVersionInfo, LInfoEvtPushVersionInfo, kParts)            \
    X(kPushDataToClient, LInfoEvtPushDataToClient, kParts)          \
    X(kCheckBeginner, LInfoEvtCheckBeginner, kNone)                 \
    X(kGetOnlineSt, LInfoEvtGetOnlineSt, kNone)                     \
    X(kKickSomeClient, LInfoEvtKickSomeClient, kNone)               \
    X(kGetCode, LInfoEvtGetCode, kNone)                             \
    X(kOnlineStatusNotify, LInfoEvtOnlineStatusNotify, kNone)

namespace linfo {

/// What an event record's pointer fields address during postEvent; a host
/// that keeps the event copies that then.
enum class EventPointers {
    kNone,    ///< no pointer field: the record holds everything
    kAnswer,  ///< the whole decoded answer (a const PUInfoRes*)
    kProps,   ///< the decoded answer's property set (a const PropSet*)
    kParts,   ///< texts, lists or maps inside the decoded answer
};

namespace records_detail {

template <class Member>
constexpr EventPointers pointersOfMember() {
    if constexpr (!std::is_pointer_v<Member>) {
        return EventPointers::kNone;
    } else if constexpr (std::is_same_v<Member, const PUInfoRes*>) {
        return EventPointers::kAnswer;
    } else if constexpr (std::is_same_v<Member, const PropSet*>) {
        return EventPointers::kProps;
    } else {
        return EventPointers::kParts;
    }
}

template <class Field>
struct FieldMember;
template <class Record, class Member>
struct FieldMember<RecordField<Record, Member>> {
    using Type = Member;
};

template <class... Field>
constexpr EventPointers pointersOfFields(const std::tuple<Field...>*) {
    EventPointers found = EventPointers::kNone;
    bool mixed = false;
    for (EventPointers p : {EventPointers::kNone, pointersOfMember<typename FieldMember<Field>::Type>()...}) {
        if (p == EventPointers::kNone) continue;
        if (found != EventPointers::kNone && found != p) mixed = true;
        found = p;
    }
    /// A record whose pointers address different kinds of things has no one
    /// value here; no row can agree with it.
    return mixed ? static_cast<EventPointers>(-1) : found;
}

template <class First, class... Rest>
std::tuple<Rest...>* dropFirst(std::tuple<First, Rest...>*);

}  // namespace records_detail

/// What the pointer fields of an event record address, from its fields.
template <class Record>
inline constexpr EventPointers kPointersOf =
    records_detail::pointersOfFields(static_cast<decltype(Record::fields())*>(nullptr));

/// The record an operation takes.
template <class Op>
struct RecordOperationOf;
/// The record and manager of an operation `void (Mgr::*)(const Record&)`.
template <class Mgr, class Record>
struct RecordOperationOf<void (Mgr::*)(const Record&)> {
    using Manager = Mgr;  ///< the manager the operation belongs to
    using Arg = Record;   ///< the record it takes
};

/// Whether the operation Op takes a Record.
template <class Record, auto Op>
inline constexpr bool kTakesRecord = std::is_same_v<Record, typename RecordOperationOf<decltype(Op)>::Arg>;

#define LINFO_RECORD_LIST_(id_, record_, ...) , record_
/// The user-interface request records, one per request id, in the table's
/// order.
using RequestRecords = std::remove_pointer_t<decltype(records_detail::dropFirst(
    static_cast<std::tuple<void LINFO_UI_REQUESTS(LINFO_RECORD_LIST_)>*>(nullptr)))>;

/// The event records, one per event id, in the table's order.
using EventRecords = std::remove_pointer_t<decltype(records_detail::dropFirst(
    static_cast<std::tuple<void LINFO_EVENTS(LINFO_RECORD_LIST_)>*>(nullptr)))>;
#undef LINFO_RECORD_LIST_

#define LINFO_REQUEST_ID_LIST_(id_, ...) ::linfo::req::id_,
/// Every user-interface request id, in the table's order (ascending: a new
/// request takes the next id and its row goes last).
inline constexpr uint32_t kRequestIds[] = {LINFO_UI_REQUESTS(LINFO_REQUEST_ID_LIST_)};
#undef LINFO_REQUEST_ID_LIST_
inline constexpr uint32_t kFirstRequestId = kRequestIds[0];                          ///< the lowest request id
inline constexpr uint32_t kLastRequestId = kRequestIds[std::size(kRequestIds) - 1];  ///< the highest request id

}  // namespace linfo

/// The check of one request row's record, which needs no manager.
#define LINFO_CHECK_REQUEST_RECORD(id_, record_, manager_, operation_) \
    static_assert(record_::kId == ::linfo::req::id_, "the record of a request row has the row's id");

/// The check of one request row, where the managers are complete types.
#define LINFO_CHECK_REQUEST(id_, record_, manager_, operation_)          \
    LINFO_CHECK_REQUEST_RECORD(id_, record_, manager_, operation_)       \
    static_assert(::linfo::kTakesRecord<record_, &manager_::operation_>, \
                  "the operation of a request row takes the row's record");

/// The check of one event row.
#define LINFO_CHECK_EVENT(id_, record_, pointers_)                                                   \
    static_assert(record_::kId == ::linfo::evt::id_, "the record of an event row has the row's id"); \
    static_assert(::linfo::kPointersOf<record_> == ::linfo::EventPointers::pointers_,                \
                  "an event row names what its record's pointer fields address");

LINFO_UI_REQUESTS(LINFO_CHECK_REQUEST_RECORD)
LINFO_EVENTS(LINFO_CHECK_EVENT)
