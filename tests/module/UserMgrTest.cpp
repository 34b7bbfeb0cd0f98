#include <gtest/gtest.h>

#include "account/LInfoUserMessages.h"
#include "account/LInfoUserMgr.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "wire/LInfoCommonMessages.h"

namespace {

PGetAndCheckUInfoRes profile(uint32_t uid, uint32_t ret, const char* nick) {
    PGetAndCheckUInfoRes res;
    res.uid = uid;
    res.ret = ret;
    res.ver = 3;
    res.set(2, nick);
    return res;
}

}  // namespace

class UserMgr : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        login();
    }
    std::u16string nick() const {
        auto db = Data::queryDatabase(1001);
        return db->openFieldSet(col(u"tblLoginUInfo"))->getString(col(u"strNick"));
    }
    bool retrying() { return host.thread().isScheduled(context().userMgr()->retryTask()); }
};

TEST_F(UserMgr, ProfileAnswersByResultAndUid) {
    struct Case {
        const char* label;
        uint32_t uid;
        uint32_t ret;
        bool stored;
        const char* extraLine;
    } cases[] = {
        {"own profile", 1001, 0, true, nullptr},
        {"credential refused", 1001, 1, false, "[login] LInfoUserMgr::onGetAndCheckUInfo, password error"},
        {"another uid", 2002, 0, false, nullptr},
        {"unknown result", 1001, 7, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        login();
        respond(2051, profile(c.uid, c.ret, "nick"));
        std::vector<std::string> expected{"[login] uri,  2051", "[login] LInfoUserMgr::onGetAndCheckUInfo, ver/uid/ret= 3, " +
                                                                    std::to_string(c.uid) + ", " + std::to_string(c.ret)};
        if (c.extraLine) expected.push_back(c.extraLine);
        EXPECT_EQ(log.texts(), expected);
        EXPECT_EQ(nick() == u"nick", c.stored);
        EXPECT_EQ(retrying(), !c.stored);
        if (c.stored) {
            ASSERT_EQ(eventIds(), (std::vector<uint32_t>{91000}));
            const auto& e = host.events[0].as<LInfoEvtUInfo>();
            EXPECT_EQ(e.uid, 1001u);
            EXPECT_EQ(e.result, 0u);
            EXPECT_EQ(host.events[0].props->get(2), "nick");
        } else {
            EXPECT_TRUE(host.events.empty());
        }
        host.loginState(12);
    }
}

TEST_F(UserMgr, RefusedCredentialKeepsRetrying) {
    respond(2051, profile(1001, 1, "x"));
    host.clearRecords();
    host.advance(240000);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{1795, 1795}));
}

TEST_F(UserMgr, EventIsPostedBeforeTheStoreIsWritten) {
    std::u16string atEvent = u"unset";
    host.onEvent = [&](const void*) { atEvent = nick(); };
    respond(2051, profile(1001, 0, "later"));
    EXPECT_EQ(atEvent, u"");
    EXPECT_EQ(nick(), u"later");
}

TEST_F(UserMgr, SyncRequestFromTheUserInterface) {
    LInfoReqSyncUInfo r;
    r.uid = 2002;
    request(&r);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].uri, 1795u);
    EXPECT_EQ(toHex(host.sent[0].body.substr(0, 8)), "00000000d2070000");
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] LInfoUserMgr::syncUInfo, uid= 2002"}));
    EXPECT_EQ(context().userMgr()->retryCount(), 0u);
}

TEST_F(UserMgr, UpdateIsSentAsGivenAndItsAnswersHandled) {
    PUint32String update;  // any message of the user interface's making
    update.value = 9;
    update.text = "sign";
    LInfoReqUpdateUInfo r;
    r.uid = 1001;
    r.message = &update;
    request(&r);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].uri, 515u);
    EXPECT_EQ(host.sent[0].service, "UInfo");
    EXPECT_EQ(host.sent[0].payload, &update);
    EXPECT_EQ(host.sent[0].body, sox::packToString(update));

    LInfoReqUpdateUInfo empty;  // no message: nothing to send
    request(&empty);
    EXPECT_EQ(host.sent.size(), 1u);

    // Only a PropSet: success.
    PropSet onlyProps;
    onlyProps.set(2, "updated");
    respondBytes(515, sox::packToString(onlyProps));
    EXPECT_EQ(nick(), u"updated");
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{91000}));
    EXPECT_EQ(host.events[0].as<LInfoEvtUInfo>().uid, 1001u);

    host.clearRecords();
    PUpdateUInfoRes failed;
    failed.set(2, "ignored");
    failed.res = 12;
    failed.text = "too long";
    respond(515, failed);
    EXPECT_EQ(nick(), u"updated");
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{91011}));
    EXPECT_EQ(host.events[0].as<LInfoEvtUpdateUInfoFailed>().errorCode, 12u);
    EXPECT_EQ(host.events[0].as<LInfoEvtUpdateUInfoFailed>().text, "too long");
    EXPECT_EQ(log.textsStartingWith("[login] LInfoUserMgr::onUpdateUInfo failed, errorcode= 12").size(), 1u);
}

TEST_F(UserMgr, FailedResultCodeAndShortBodyNeverReachTheManager) {
    respond(2051, profile(1001, 0, "n"), 404);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] uri,  2051"}));
    std::string body = sox::packToString(profile(1001, 0, "n"));
    EXPECT_THROW(respondBytes(2051, body.substr(0, body.size() - 1)), sox::UnpackError);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(retrying());
}
