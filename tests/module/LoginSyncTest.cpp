/*
 * Drives the module through login, logout and release on a host with a simulated clock, and checks
 * which sync requests go out and when. The profile has a retry task with a two-minute period, and
 * the two list managers have one each with five minutes. Answers are fed in by URI, time is moved
 * by hand, and the tests then read the sent requests, the scheduled tasks and the retry counters.
 * Records are cleared where a test should see just what follows.
 */
#include <gtest/gtest.h>

#include "protocol/LInfoUserMessages.h"
#include "account/LInfoUserMgr.h"
#include "protocol/LInfoQlistMessages.h"
#include "lists/LInfoQlistMgr.h"
#include "protocol/LInfoSlistMessages.h"
#include "lists/LInfoSlistMgr.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// The host's clock counts in milliseconds.
constexpr uint64_t kMinute = 60000;

int count(const std::vector<uint32_t>& uris, uint32_t uri) {
    return static_cast<int>(std::count(uris.begin(), uris.end(), uri));
}

}  // namespace

using LoginSync = ModuleTest;

TEST_F(LoginSync, LoginSendsTheFirstRequestsInOrderAndPostsThreeTasks) {
    host.loginState(5);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{1795, 4614, 2311, 2054, 20743}));
    ASSERT_EQ(host.sent.size(), 5u);
    // ver 0, uid, the credential as varstr32, an empty varstr32.
    EXPECT_EQ(HexText::encode(host.sent[0].body),
              "00000000e9030000"
              "11000000" +
                  HexText::encode("s3cret-credential") + "00000000");
    EXPECT_EQ(host.sent[0].service, "UInfo");
    EXPECT_EQ(host.sent[1].body, "");
    EXPECT_EQ(HexText::encode(host.sent[2].body), "e9030000");
    EXPECT_EQ(host.sent[3].body, "");
    EXPECT_EQ(HexText::encode(host.sent[4].body), "e9030000");
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(host.sent[i].service, "SList");
    // One task for the profile, due after two minutes, and one for each list manager, due after
    // five.
    EXPECT_EQ(host.thread().scheduledCount(), 3u);
    EXPECT_EQ(host.thread().dueTime(context().userMgr()->retryTask()), 120000u);
    EXPECT_EQ(host.thread().dueTime(context().slistMgr()->syncTask()), 300000u);
    EXPECT_EQ(host.thread().dueTime(context().qlistMgr()->syncTask()), 300000u);
    // The credential appears in no log line and no dump of the request.
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(sox::toText(host.sent[0].fields).find("s3cret"), std::string::npos);
}

TEST_F(LoginSync, UserInfoIsAskedThreeTimesWithoutAnAnswer) {
    login();
    // Reaches the runs at 2, 4 and 6 minutes. The first two send 1795 again; the third is logged
    // but sends nothing and ends the task. With the request of the login itself that makes three.
    host.advance(6 * kMinute);
    EXPECT_EQ(count(sentUris(), 1795), 2);
    EXPECT_EQ(log.textsStartingWith("[login] LInfoUserMgr::onRetryMyInfoTimer"),
              (std::vector<std::string>{"[login] LInfoUserMgr::onRetryMyInfoTimer count= 1",
                                        "[login] LInfoUserMgr::onRetryMyInfoTimer count= 2",
                                        "[login] LInfoUserMgr::onRetryMyInfoTimer count= 3"}));
    EXPECT_FALSE(host.thread().isScheduled(context().userMgr()->retryTask()));
    // An hour more shows that the task does not come back.
    host.advance(60 * kMinute);
    EXPECT_EQ(count(sentUris(), 1795), 2);
}

TEST_F(LoginSync, ListsAreAskedSixTimesEachWithoutAnAnswer) {
    login();
    std::vector<uint64_t> at4614, at2311, at2054;
    // Notes the clock at the moment of sending, which the list of sent requests alone would not
    // tell.
    host.onSend = [&](const SentRequest& s) {
        if (s.uri == 4614) at4614.push_back(host.thread().now());
        if (s.uri == 2311) at2311.push_back(host.thread().now());
        if (s.uri == 2054) at2054.push_back(host.thread().now());
    };
    host.advance(40 * kMinute);
    // Five repeats after the one sent at login make six. Advancing to 40 minutes shows that
    // nothing follows at 30 or later.
    const std::vector<uint64_t> expected{5 * kMinute, 10 * kMinute, 15 * kMinute, 20 * kMinute, 25 * kMinute};
    EXPECT_EQ(at4614, expected);
    EXPECT_EQ(at2311, expected);
    EXPECT_EQ(at2054, expected);
    EXPECT_FALSE(host.thread().isScheduled(context().slistMgr()->syncTask()));
    EXPECT_FALSE(host.thread().isScheduled(context().qlistMgr()->syncTask()));
}

TEST_F(LoginSync, OnlyTheUnansweredListIsAskedAgain) {
    login();
    // 4870 answers 4614, so the runs at 5 and 10 minutes repeat 2311 alone.
    respond(4870, PSyncSListRes());
    host.advance(10 * kMinute);
    EXPECT_EQ(count(sentUris(), 4614), 0);
    EXPECT_EQ(count(sentUris(), 2311), 2);
}

TEST_F(LoginSync, AnswersBeforeTheFirstRunStopEveryTimerQuietly) {
    login();
    PGetAndCheckUInfoRes info;
    // The uid of the logged-in user, the same 1001 that the login request carries.
    info.uid = 1001;
    respond(2051, info);
    respond(4870, PSyncSListRes());
    respond(2567, PSyncMListRes());
    respond(2310, PSyncQListRes());
    host.clearRecords();
    // Passes the due times of all three tasks, at 2 and 5 minutes, so a task that still had work
    // would send here.
    host.advance(5 * kMinute);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(host.thread().scheduledCount(), 0u);
}

TEST_F(LoginSync, ResyncNoticeRestartsBothListsAndThePeriod) {
    login();
    respond(4870, PSyncSListRes());
    host.advance(7 * kMinute);  // one retry of 2311 at 5 minutes
    host.clearRecords();
    // 2054 is also the URI of a request sent at login; arriving from the server it makes the
    // module ask for both lists again, even the one already answered.
    respond(2054, PEmpty());
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{4614, 2311}));
    EXPECT_FALSE(context().slistMgr()->sListSynced());
    EXPECT_EQ(context().slistMgr()->retryCount(), 0u);
    // The period is counted from the notice: 7 + 5 = 12 minutes. Without the restart the next run
    // would be at 10.
    EXPECT_EQ(host.thread().dueTime(context().slistMgr()->syncTask()), 12 * kMinute);
    EXPECT_EQ(log.textsStartingWith("[login] LInfoSlistMgr::onResyncSList").size(), 1u);
}

TEST_F(LoginSync, SyncMListRequestLeavesTheTimerAlone) {
    login();
    LInfoReqSyncMList r;
    request(&r);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{2311}));
    EXPECT_EQ(context().slistMgr()->retryCount(), 0u);
    // Still the time set at login, so asking by hand neither delays nor uses up a retry.
    EXPECT_EQ(host.thread().dueTime(context().slistMgr()->syncTask()), 5 * kMinute);
}

TEST_F(LoginSync, LogoutRemovesTheRetryTasksSoNothingIsSentForTheEndedSession) {
    login();
    ASSERT_EQ(host.thread().scheduledCount(), 3u);
    host.clearRecords();
    host.loginState(12);
    EXPECT_EQ(host.thread().scheduledCount(), 0u);
    // Far beyond every retry of the profile and the lists.
    host.advance(60 * kMinute);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.events.empty());
}

TEST_F(LoginSync, ReleaseRemovesTheRetryTasks) {
    login();
    ASSERT_EQ(host.thread().scheduledCount(), 3u);
    // The host and its thread outlive the module, so a task left scheduled would outlast the
    // managers it works for. After this, just the host may be looked at.
    module.reset();
    EXPECT_EQ(host.thread().scheduledCount(), 0u);
}

TEST_F(LoginSync, ASecondLoginRestartsTheCountsFromZero) {
    login();
    // One second past the first profile run and well before the list runs at 5 minutes, so the
    // profile count is 1.
    host.advance(2 * kMinute + 1000);
    EXPECT_EQ(context().userMgr()->retryCount(), 1u);
    host.loginState(5);
    EXPECT_EQ(context().userMgr()->retryCount(), 0u);
    // Three and not six: the second login replaces the tasks instead of adding to them.
    EXPECT_EQ(host.thread().scheduledCount(), 3u);
}
