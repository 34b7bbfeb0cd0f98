#include "frame/LInfoReqHandler.h"

#include "LInfoContext.h"
#include "LInfoLog.h"
#include "account/LInfoUserMgr.h"
#include "frame/LInfoNotifier.h"
#include "lists/LInfoGuildMgr.h"
#include "lists/LInfoQlistMgr.h"
#include "lists/LInfoSlistMgr.h"
#include "logininfo/LInfoRequests.h"
#include "store/LInfoDCHelper.h"

namespace {

// One function per request id: it reads the record's fields and calls the
// target operation with them.

void prepareCheck(LInfoContext& c, const LInfoReqPrepareCheck& r) { c.userMgr()->prepareCheck(r.sid); }
void applyGuild(LInfoContext& c, const LInfoReqApplyGuild& r) { c.userMgr()->applyGuild(r.sid, r.reason); }
void inviteCodeApply(LInfoContext& c, const LInfoReqInviteCodeApply& r) {
    c.userMgr()->inviteCodeApply(r.sid, r.code);
}
void applyList(LInfoContext& c, const LInfoReqApplyList&) { c.userMgr()->applyList(); }
void abandon(LInfoContext& c, const LInfoReqAbandon& r) { c.userMgr()->abandon(r.sid); }
void syncLeaveList(LInfoContext& c, const LInfoReqSyncLeaveList&) { c.guildMgr()->syncLeaveList(); }
void addQList(LInfoContext& c, const LInfoReqAddQList& r) { c.qlistMgr()->addQList(r.sid, r.tid); }
void removeQList(LInfoContext& c, const LInfoReqRemoveQList& r) { c.qlistMgr()->removeQList(r.sid, r.tid); }
void addFavor(LInfoContext& c, const LInfoReqAddFavor& r) { c.slistMgr()->addFavor(r.sid, r.value); }
void removeFavor(LInfoContext& c, const LInfoReqRemoveFavor& r) { c.slistMgr()->removeFavor(r.sid); }
void changeSidRemarkName(LInfoContext& c, const LInfoReqChangeSidRemarkName& r) {
    c.slistMgr()->changeSidRemarkName(r.first, r.sid, r.remark);
}
void syncUInfo(LInfoContext& c, const LInfoReqSyncUInfo& r) { c.userMgr()->syncUInfo(r.uid); }
// The update message comes from the user interface; without one there is
// nothing to send.
void updateUInfo(LInfoContext& c, const LInfoReqUpdateUInfo& r) {
    if (r.message) c.userMgr()->updateUInfo(r.uid, *r.message);
}
void setImid(LInfoContext& c, const LInfoReqSetImid& r) { c.store()->setImid(r.imid); }
void syncMList(LInfoContext& c, const LInfoReqSyncMList&) { c.slistMgr()->syncMList(); }
void getGuildInfo(LInfoContext& c, const LInfoReqGetGuildInfo& r) { c.guildMgr()->getGuildInfo(r.uid); }
// A channel that has a database of its own is not left or settled from here:
// the host hears of it instead.
void leaveGuild(LInfoContext& c, const LInfoReqLeaveGuild& r) {
    if (c.store()->hasDatabase(r.sid)) {
        c.notifier()->notifyChannelHasDatabase(r.sid, 0);
    } else {
        c.guildMgr()->leaveGuild(r.sid);
    }
}
void settleGuild(LInfoContext& c, const LInfoReqSettleGuild& r) {
    if (c.store()->hasDatabase(r.sid)) {
        c.notifier()->notifyChannelHasDatabase(r.sid, 1);
    } else {
        c.guildMgr()->settleGuild(r.value, r.sid);
    }
}
void getSessionInfo(LInfoContext& c, const LInfoReqGetSessionInfo& r) { c.slistMgr()->getSessionInfo(r.sid); }

}  // namespace

template <class Record, void (*Fn)(LInfoContext&, const Record&)>
void LInfoReqHandler::on() {
    m_handlers.add(Record::kId, [](LInfoReqHandler& self, const LInfoRequest* record) {
        Fn(*self.m_context, *static_cast<const Record*>(record));
    });
}

LInfoReqHandler::LInfoReqHandler(LInfoContext* context) : m_context(context) {
    on<LInfoReqPrepareCheck, &prepareCheck>();
    on<LInfoReqApplyGuild, &applyGuild>();
    on<LInfoReqInviteCodeApply, &inviteCodeApply>();
    on<LInfoReqApplyList, &applyList>();
    on<LInfoReqAbandon, &abandon>();
    on<LInfoReqSyncLeaveList, &syncLeaveList>();
    on<LInfoReqAddQList, &addQList>();
    on<LInfoReqRemoveQList, &removeQList>();
    on<LInfoReqAddFavor, &addFavor>();
    on<LInfoReqRemoveFavor, &removeFavor>();
    on<LInfoReqChangeSidRemarkName, &changeSidRemarkName>();
    on<LInfoReqSyncUInfo, &syncUInfo>();
    on<LInfoReqUpdateUInfo, &updateUInfo>();
    on<LInfoReqSetImid, &setImid>();
    on<LInfoReqSyncMList, &syncMList>();
    on<LInfoReqGetGuildInfo, &getGuildInfo>();
    on<LInfoReqLeaveGuild, &leaveGuild>();
    on<LInfoReqSettleGuild, &settleGuild>();
    on<LInfoReqGetSessionInfo, &getSessionInfo>();
}

LInfoReqHandler::~LInfoReqHandler() { linfo::log("LInfoReqHandler::~LInfoReqHandler"); }

void LInfoReqHandler::dispatch(const LInfoRequest* record) {
    if (!record) return;
    if (auto handler = m_handlers.find(record->id)) handler(*this, record);
}
