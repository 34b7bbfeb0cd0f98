#include "frame/LInfoNotifier.h"

#include "frame/LInfoContext.h"
#include "frame/LInfoModule.h"
#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoGuildMessages.h"
#include "logininfo/LInfoEvents.h"
#include "protocomm/ILoginProtoHost.h"
#include "sox/PropSet.h"

void LInfoNotifier::post(const void* record) {
    // The module is used without a null test, so the context must have its module set before the
    // first event is posted.
    LInfoModule& module = *m_pContext->module();
    // A released module posts nothing more.
    if (module.released()) return;
    // Whatever the host throws is caught here, so it cannot unwind through a manager that is
    // halfway through its work; the caller of a notify method carries on as if the event had been
    // delivered.
    try {
        m_pContext->host()->postEvent(record);
    } catch (...) {
        // What the event reports is still stored; the host hears its
        // exception when its call into the module returns.
        module.holdHostException(std::current_exception());
    }
}

void LInfoNotifier::notifyUInfo(uint32_t uid, uint32_t result, const PUInfoRes& answer) {
    LInfoEvtUInfo e;
    e.answer = &answer;
    e.result = result;
    e.uid = uid;
    post(&e);
}

void LInfoNotifier::notifyApplyRes(uint32_t first, uint32_t second) {
    LInfoEvtApplyRes e;
    e.first = first;
    e.second = second;
    post(&e);
}

void LInfoNotifier::notifyPreCheckApplyRes(uint32_t first, uint32_t second) {
    LInfoEvtPreCheckApplyRes e;
    e.first = first;
    e.second = second;
    post(&e);
}

void LInfoNotifier::notifyInviteCodeApplyRes(uint32_t first, uint32_t second, uint16_t code, const std::string& text) {
    LInfoEvtInviteCodeApplyRes e;
    e.first = first;
    e.second = second;
    e.code = code;
    e.text = text;
    post(&e);
}

void LInfoNotifier::notifyApplyList(const std::vector<ApplyItem>& items) {
    LInfoEvtApplyList e;
    e.entries.reserve(items.size());
    // The braces fill the entry by position, so this order has to match the entry type. A swap of
    // two fields of the same type would still compile. With no items the event is still posted,
    // with an empty list.
    for (const ApplyItem& item : items) e.entries.push_back({item.sid, item.asid, item.name, item.reason});
    post(&e);
}

void LInfoNotifier::notifyApplyGuild(uint32_t sid) {
    LInfoEvtApplyGuild e;
    e.sid = sid;
    post(&e);
}

void LInfoNotifier::notifyGuildInfo(uint32_t uid, const std::vector<PGuildInfoItem>& items, uint8_t tailValue,
                                    bool tailFlag) {
    LInfoEvtGuildInfo e;
    e.uid = uid;
    e.entries.reserve(items.size());
    for (const PGuildInfoItem& item : items) {
        LInfoGuildInfoEntry entry;
        entry.infoId = item.infoId;
        entry.infoName = item.infoName;
        // Only the low eight bits reach the host: a code of 0x0102 would arrive as 0x02.
        entry.infoCode = static_cast<uint8_t>(item.infoCode & 0xFF);
        entry.infoFlag = item.infoFlag;
        entry.infoValue1 = item.infoValue1;
        entry.infoValue2 = item.infoValue2;
        // The entry is declared inside the loop, so it can be moved from here and the next item
        // starts with a fresh one.
        e.entries.push_back(std::move(entry));
    }
    // The tail values belong to the answer as a whole, so they are set once, and also when there
    // are no items.
    e.tailValue = tailValue;
    e.tailFlag = tailFlag;
    post(&e);
}

void LInfoNotifier::notifyLeaveGuild(uint32_t value) {
    LInfoEvtLeaveGuild e;
    e.value = value;
    post(&e);
}

void LInfoNotifier::notifySettleGuild(uint32_t value1, uint32_t value2, uint32_t value3) {
    LInfoEvtSettleGuild e;
    e.value1 = value1;
    e.value2 = value2;
    e.value3 = value3;
    post(&e);
}

void LInfoNotifier::notifySessionInfo(uint32_t sid, uint32_t asid, const PropSet& props) {
    LInfoEvtSessionInfo e;
    e.props = &props;
    e.sid = sid;
    e.asid = asid;
    post(&e);
}

void LInfoNotifier::notifyLeaveList(uint32_t uid, const std::vector<PLeaveItem>& items) {
    LInfoEvtLeaveList e;
    e.entries.reserve(items.size());
    for (const PLeaveItem& item : items) {
        LInfoLeaveEntry entry;
        entry.name = item.name;
        entry.sid = item.sid;
        entry.asid = item.asid;
        entry.roler = item.roler;
        entry.jifen = item.jifen;
        entry.leaveTime = item.leaveTime;
        entry.clearJifenTime = item.clearJifenTime;
        entry.adminName = item.adminName;
        // With uid 7, an item whose leaveOpUid is 7 gives true and one with 9 gives false. This
        // comparison is the only use made of leaveOpUid; the number itself is not copied into the
        // entry.
        entry.byOwnOp = item.leaveOpUid == uid;
        e.entries.push_back(std::move(entry));
    }
    post(&e);
}

void LInfoNotifier::notifyUpdateUInfoFailed(uint32_t errorCode, const std::string& text) {
    LInfoEvtUpdateUInfoFailed e;
    e.errorCode = errorCode;
    e.text = text;
    post(&e);
}

void LInfoNotifier::notifyServerText(const std::string& text) {
    LInfoEvtServerText e;
    e.text = text;
    post(&e);
}

// Four of the parameters are uint32_t and two are strings, so the compiler cannot catch two
// swapped arguments of the same type.
void LInfoNotifier::notifyServerNotice(uint32_t value1, uint32_t value2, const std::string& text1, uint32_t value3,
                                       const std::string& text2, uint32_t value4, uint8_t flag) {
    LInfoEvtServerNotice e;
    e.value1 = value1;
    e.value2 = value2;
    e.text1 = text1;
    e.value3 = value3;
    e.text2 = text2;
    e.value4 = value4;
    e.flag = flag;
    post(&e);
}

void LInfoNotifier::notifyPipAllocateChannel(uint32_t value, uint16_t value2, uint16_t value3) {
    LInfoEvtPipAllocateChannel e;
    e.value = value;
    e.value2 = value2;
    e.value3 = value3;
    post(&e);
}

void LInfoNotifier::notifyPipAllocateChannel20(const std::string& text, uint32_t value1, uint16_t value2,
                                               uint16_t value3, uint32_t value4) {
    LInfoEvtPipAllocateChannel20 e;
    e.text = text;
    e.value1 = value1;
    e.value2 = value2;
    e.value3 = value3;
    e.value4 = value4;
    post(&e);
}

namespace {

// Serves event types that differ only in their type and carry a single result. The template
// argument alone decides which event the host receives.
template <class Event>
Event resultEvent(uint16_t result) {
    Event e;
    e.result = result;
    return e;
}

template <class Event>
Event textEvent(const std::string& text) {
    Event e;
    e.text = text;
    return e;
}

}  // namespace

// The event needs a named local because post() takes an address, which a temporary cannot give.
void LInfoNotifier::notifyPipRefreshChannel(uint16_t result) {
    auto e = resultEvent<LInfoEvtPipRefreshChannel>(result);
    post(&e);
}
void LInfoNotifier::notifyPipReleaseChannelName(uint16_t result) {
    auto e = resultEvent<LInfoEvtPipReleaseChannelName>(result);
    post(&e);
}
void LInfoNotifier::notifyPipDestroyChannel(uint16_t result) {
    auto e = resultEvent<LInfoEvtPipDestroyChannel>(result);
    post(&e);
}
void LInfoNotifier::notifyPipRefreshUser(uint16_t result) {
    auto e = resultEvent<LInfoEvtPipRefreshUser>(result);
    post(&e);
}
void LInfoNotifier::notifyPipDestroyUser(uint16_t result) {
    auto e = resultEvent<LInfoEvtPipDestroyUser>(result);
    post(&e);
}

void LInfoNotifier::notifyRegisterFenmarUdb(const std::string& text, uint16_t value) {
    LInfoEvtRegisterFenmarUdb e;
    e.text = text;
    e.value = value;
    post(&e);
}

void LInfoNotifier::notifyGetInfoGeneric(const std::string& text) {
    auto e = textEvent<LInfoEvtGetInfoGeneric>(text);
    post(&e);
}
void LInfoNotifier::notifySetInfoGeneric(const std::string& text) {
    auto e = textEvent<LInfoEvtSetInfoGeneric>(text);
    post(&e);
}
void LInfoNotifier::notifyAuthToken(const std::string& text) {
    auto e = textEvent<LInfoEvtAuthToken>(text);
    post(&e);
}

// The request handler calls this in place of the guild operation, so an event with kind 1 also
// means that the settle request went no further.
void LInfoNotifier::notifyChannelHasDatabase(uint32_t sid, uint8_t kind) {
    LInfoEvtChannelHasDatabase e;
    e.sid = sid;
    e.kind = kind;
    post(&e);
}
