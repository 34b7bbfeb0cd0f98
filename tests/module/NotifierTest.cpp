#include <gtest/gtest.h>

#include "protocol/LInfoUserMessages.h"
#include "frame/LInfoNotifier.h"
#include "protocol/LInfoGuildMessages.h"
#include "logininfo/LInfoEvents.h"
#include "module/ModuleFixture.h"
#include "sox/PropSet.h"

class NotifierTest : public ModuleTest {
protected:
    LInfoNotifier& notifier() { return *context().notifier(); }
    // A wrong count fails the test but does not stop it, since an ASSERT cannot be used in a
    // function that returns a value. The reference points into host.events, so fetch it again
    // after clearRecords().
    const PostedEvent& only() {
        EXPECT_EQ(host.events.size(), 1u);
        return host.events.back();
    }
};

TEST_F(NotifierTest, ScalarEventsCarryTheirValuesInRecordOrder) {
    notifier().notifyApplyRes(1, 2);
    notifier().notifyPreCheckApplyRes(3, 4);
    // 0xFFFF is the largest 16-bit value; it must come back as 65535 in the wider comparison
    // below.
    notifier().notifyInviteCodeApplyRes(5, 6, 0xFFFF, "code");
    notifier().notifyApplyGuild(100);
    notifier().notifyLeaveGuild(7);
    notifier().notifySettleGuild(8, 9, 10);
    notifier().notifyUpdateUInfoFailed(11, "bad");
    notifier().notifyServerText("hello");
    notifier().notifyServerNotice(1, 2, "t1", 3, "t2", 4, 1);
    notifier().notifyChannelHasDatabase(300, 1);

    // Stops here on a wrong count, because the checks below index up to events[9].
    ASSERT_EQ(host.events.size(), 10u);
    std::vector<uint32_t> ids;
    for (const auto& e : host.events) ids.push_back(e.id);
    // The ids follow the order of the calls, not numeric order: 14029 comes last because
    // notifyChannelHasDatabase was called last.
    EXPECT_EQ(ids, (std::vector<uint32_t>{91001, 91002, 91003, 91005, 91007, 91008, 91011, 91012, 91013, 14029}));
    // The index is the position of the call above, so adding or moving a call shifts these indexes
    // and the event types read with them.
    const auto& apply = host.events[0].as<LInfoEvtApplyRes>();
    EXPECT_EQ(apply.first, 1u);
    EXPECT_EQ(apply.second, 2u);
    const auto& invite = host.events[2].as<LInfoEvtInviteCodeApplyRes>();
    EXPECT_EQ(invite.code, 65535u);
    EXPECT_EQ(invite.text, "code");
    const auto& settle = host.events[5].as<LInfoEvtSettleGuild>();
    EXPECT_EQ(settle.value1, 8u);
    EXPECT_EQ(settle.value3, 10u);
    // Numbers and texts alternate in this call, so text2 (fifth argument), value4 (sixth) and flag
    // (seventh) would expose arguments that slipped by one place.
    const auto& notice = host.events[8].as<LInfoEvtServerNotice>();
    EXPECT_EQ(notice.text2, "t2");
    EXPECT_EQ(notice.value4, 4u);
    EXPECT_EQ(notice.flag, 1u);
    const auto& hasDb = host.events[9].as<LInfoEvtChannelHasDatabase>();
    EXPECT_EQ(hasDb.sid, 300u);
    EXPECT_EQ(hasDb.kind, 1u);
    // Posting an event writes nothing to the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(NotifierTest, PointerEventsPointAtTheCallersMessageDuringThePostOnly) {
    PGetAndCheckUInfoRes answer;
    answer.set(257, "100");
    answer.text = "hi";
    const void* seen = nullptr;
    // The hook gets the raw record while the post runs, and its cast has to match the event being
    // posted.
    host.onEvent = [&](const void* record) { seen = static_cast<const LInfoEvtUInfo*>(record)->answer; };
    notifier().notifyUInfo(1001, 0, answer);
    // Equal addresses prove that the event carries the caller's own object and not a copy.
    EXPECT_EQ(seen, &answer);
    const auto& e = only().as<LInfoEvtUInfo>();
    EXPECT_EQ(e.uid, 1001u);
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.answer, nullptr);  // the test host clears what lived only during the call
    // The raw pointer is gone by now, but the host kept its own copies of the answer and its
    // properties, which is what tests should read after the call.
    ASSERT_TRUE(host.events[0].answer);
    EXPECT_EQ(host.events[0].answer->text, "hi");
    ASSERT_TRUE(host.events[0].props);
    EXPECT_EQ(host.events[0].props->get(257), "100");

    host.clearRecords();
    PropSet props;
    props.set(257, "100");
    // Replaced before the next post, since the earlier hook would cast this record to the wrong
    // event type.
    host.onEvent = [&](const void* record) { seen = static_cast<const LInfoEvtSessionInfo*>(record)->props; };
    notifier().notifySessionInfo(100, 200, props);
    EXPECT_EQ(seen, &props);
    EXPECT_EQ(only().as<LInfoEvtSessionInfo>().asid, 200u);
}

TEST_F(NotifierTest, ListEventsCopyTheNamedFieldsOfEachEntry) {
    std::vector<PGuildInfoItem> info(2);
    info[0].infoId = 1;
    info[0].infoName = "a";
    // Only the low byte reaches the event: 0x0102 becomes 0x02.
    info[0].infoCode = 0x0102;
    info[0].infoFlag = true;
    info[1].infoValue2 = 9;
    // The 3 and the true belong to the whole list, not to an entry, and arrive as tailValue and
    // tailFlag.
    notifier().notifyGuildInfo(1001, info, 3, true);
    const auto& g = only().as<LInfoEvtGuildInfo>();
    ASSERT_EQ(g.entries.size(), 2u);
    EXPECT_EQ(g.entries[0].infoCode, 0x02u);
    EXPECT_TRUE(g.entries[0].infoFlag);
    EXPECT_EQ(g.entries[1].infoValue2, 9u);
    EXPECT_EQ(g.tailValue, 3u);
    EXPECT_TRUE(g.tailFlag);

    host.clearRecords();
    std::vector<PLeaveItem> leave(2);
    leave[0].name = "guild";
    leave[0].sid = 5;
    leave[0].leaveOpUid = 1001;
    leave[1].leaveOpUid = 77;
    // The first argument is compared with each leaveOpUid to give byOwnOp: 1001 matches the first
    // entry, 77 in the second does not.
    notifier().notifyLeaveList(1001, leave);
    const auto& l = only().as<LInfoEvtLeaveList>();
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_TRUE(l.entries[0].byOwnOp);
    EXPECT_FALSE(l.entries[1].byOwnOp);
    EXPECT_EQ(l.entries[0].name, "guild");

    host.clearRecords();
    // An empty list still posts its event, with no entries, so a listener can tell an empty answer
    // from no answer.
    notifier().notifyLeaveList(1001, {});
    EXPECT_TRUE(only().as<LInfoEvtLeaveList>().entries.empty());

    host.clearRecords();
    std::vector<ApplyItem> apply(1);
    apply[0].sid = "100";
    apply[0].reason = "let me in";
    notifier().notifyApplyList(apply);
    const auto& a = only().as<LInfoEvtApplyList>();
    ASSERT_EQ(a.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].sid, "100");
    EXPECT_EQ(a.entries[0].reason, "let me in");
}

TEST_F(NotifierTest, PipEvents) {
    notifier().notifyPipAllocateChannel(1, 2, 3);
    notifier().notifyPipAllocateChannel20("name", 4, 5, 6, 7);
    notifier().notifyPipRefreshChannel(1);
    notifier().notifyPipReleaseChannelName(2);
    notifier().notifyPipDestroyChannel(3);
    notifier().notifyPipRefreshUser(4);
    notifier().notifyPipDestroyUser(5);
    notifier().notifyRegisterFenmarUdb("udb", 6);
    notifier().notifyGetInfoGeneric("g");
    notifier().notifySetInfoGeneric("s");
    notifier().notifyAuthToken("tok");
    std::vector<uint32_t> ids;
    for (const auto& e : host.events) ids.push_back(e.id);
    // One id per call, rising by one from 91100 to 91110 in the order called, so events[6] below
    // is the destroyed user and events[10] the token.
    EXPECT_EQ(ids,
              (std::vector<uint32_t>{91100, 91101, 91102, 91103, 91104, 91105, 91106, 91107, 91108, 91109, 91110}));
    EXPECT_EQ(host.events[1].as<LInfoEvtPipAllocateChannel20>().value4, 7u);
    EXPECT_EQ(host.events[6].as<LInfoEvtPipDestroyUser>().result, 5u);
    EXPECT_EQ(host.events[10].as<LInfoEvtAuthToken>().text, "tok");
}
