/*
 * Checks how the module treats the user's profile: the 2051 answer to a sync, the 515 answer to an
 * update, and the user interface's requests for both, sent as 1795 and 515. A test feeds in an
 * answer or a request, then looks at what the host recorded (messages sent, events, log lines) and
 * at the nickname stored in database 1001. An accepted answer posts event 91000 and is then
 * stored, and an accepted 2051 also ends the retry timer that login started. The tests that loop
 * over cases log in at the start of each one and leave with login state 12, so that nothing stored
 * carries over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "protocol/LInfoUserMessages.h"
#include "account/LInfoUserMgr.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// The version is fixed at 3, which the expected log line repeats. Property 2 is the one that ends
// up in strNick.
PGetAndCheckUInfoRes profile(uint32_t uid, uint32_t ret, const char* nick) {
    PGetAndCheckUInfoRes res;
    res.uid = uid;
    res.ret = ret;
    res.ver = 3;
    res.set(2, nick);
    return res;
}

}  // namespace

class UserMgr : public LoggedInModuleTest {
protected:
    // Opens the database anew on each call because logout drops it and login makes another. Call
    // it only while logged in: after logout the query returns null, which is dereferenced here.
    std::u16string nick() const {
        auto db = Data::queryDatabase(1001);
        return db->openFieldSet(col(u"tblLoginUInfo"))->getString(col(u"strNick"));
    }
    // Asks the host's thread whether the manager's retry task is still scheduled, so it sees the
    // timer itself and not a flag.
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
        // The expected lists below hold just what the answer causes, so they rely on login()
        // leaving the log and event records empty.
        login();
        respond(2051, profile(c.uid, c.ret, "nick"));
        std::vector<std::string> expected{
            "[login] uri,  2051", "[login] LInfoUserMgr::onGetAndCheckUInfo, ver/uid/ret= 3, " + std::to_string(c.uid) +
                                      ", " + std::to_string(c.ret)};
        if (c.extraLine) expected.push_back(c.extraLine);
        EXPECT_EQ(log.texts(), expected);
        // Compares two truths, so one line serves both outcomes: the nickname is there exactly
        // when the case says it is stored. The next line ties the retry to the opposite.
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
        // Drops the stored profile. Without this, "nick" from the first case would still be there
        // in the second, which expects that it is not.
        host.loginState(12);
    }
}

// The 91000 record as a receiver built when its pointer was a
// `const PropSet* props` reads it.
struct PropSetUInfoRecord {
    uint32_t id;
    // Reading the answer through this type works only while the PropSet part lies at the very
    // start of the answer object. The test below compares the properties read this way.
    const PropSet* props;
    uint32_t result;
    uint32_t uid;
};
// Equal size permits the memcpy below but says nothing about the order of the fields. That is
// covered by the values read from the copy.
static_assert(sizeof(PropSetUInfoRecord) == sizeof(LInfoEvtUInfo));

TEST_F(UserMgr, TheWholeAnswerReachesTheUserInterfaceThroughThePointer) {
    struct Case {
        const char* label;
        uint32_t uri;
        // Numbers are little-endian. The first body reads: one property (01000000), key 2, length
        // 3, "Neo", then ver 7, uid 0x3e9 = 1001, ret 0, a 32-bit length 7 and "welcome". In a 515
        // the profile is followed by res and a text whose length has 16 bits (0500 for "saved").
        const char* body;       // hex
        uint32_t answerUri;     // what answer->uri() says
        const char* text;       // answer->text
        const char* dump;       // the answer's fields, as the user interface reads them
        const char* remarshal;  // hex of the answer marshalled again
    } cases[] = {
        {"2051", 2051, "01000000 0200 0300 4e656f  07000000 e9030000 00000000 07000000 77656c636f6d65", 2051, "welcome",
         R"({props={props=[{key=2, value="Neo"}]}, ver=7, uid=1001, ret=0, text="welcome"})",
         "0100000002000300"
         "4e656f"
         "07000000e90300000000000007000000"
         "77656c636f6d65"},
        {"515 with res and text", 515, "01000000 0200 0300 4e656f  00000000 0500 7361766564", 515, "saved",
         R"({props={props=[{key=2, value="Neo"}]}, res=0, text="saved"})",
         "01000000020003004e656f"
         "00000000"
         "0500"
         "7361766564"},
        {"515 ending after the profile", 515, "01000000 0200 0300 4e656f", 515, "",
         R"({props={props=[{key=2, value="Neo"}]}, res=0, text=""})",
         "01000000020003004e656f"
         "00000000"
         "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        login();
        // Read while postEvent runs, as a user interface does.
        struct Seen {
            // The starting values 99 and "unset" differ from the expected ones, so a field that
            // was never copied cannot pass for a real 0 or an empty text.
            int calls = 0;
            uint32_t uri = 0;
            std::string dump;
            std::map<uint16_t, std::string> viaPropSet;
            std::map<uint16_t, std::string> viaOldRecord;
            uint32_t oldResult = 99, oldUid = 0;
            uint32_t ver = 99, uid = 0, ret = 99, res = 99;
            std::string text = "unset", syncText = "unset", updateText = "unset";
        } seen;
        // Copies out what it reads instead of keeping pointers, so the checks afterwards do not
        // depend on how long the answer lives.
        host.onEvent = [&](const void* record) {
            const auto& e = *static_cast<const LInfoEvtUInfo*>(record);
            if (e.id != 91000 || !e.answer) return;
            ++seen.calls;
            const PUInfoRes& a = *e.answer;
            seen.uri = a.uri();
            seen.dump = sox::toText(a.toValue());
            seen.text = a.text;
            const PropSet* profile = e.answer;
            seen.viaPropSet = profile->props;
            PropSetUInfoRecord old;
            // memcpy reads the record under the other layout without accessing an object through
            // an unrelated type, which a cast would do.
            std::memcpy(&old, record, sizeof old);
            seen.viaOldRecord = old.props->props;
            seen.oldResult = old.result;
            seen.oldUid = old.uid;
            if (const PGetAndCheckUInfoRes* sync = a.asGetAndCheck()) {
                seen.ver = sync->ver;
                seen.uid = sync->uid;
                seen.ret = sync->ret;
                seen.syncText = sync->text;
            }
            if (const PUpdateUInfoRes* update = a.asUpdate()) {
                seen.res = update->res;
                seen.updateText = update->text;
            }
        };
        respondBytes(c.uri, HexText::decode(c.body));
        // The callback refers to seen, which ends with this pass of the loop. It has to go before
        // the logout below can post anything.
        host.onEvent = nullptr;

        ASSERT_EQ(eventIds(), (std::vector<uint32_t>{91000}));
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.uri, c.answerUri);
        EXPECT_EQ(seen.dump, c.dump);
        const std::map<uint16_t, std::string> neo{{2, "Neo"}};
        EXPECT_EQ(seen.viaPropSet, neo);
        EXPECT_EQ(seen.viaOldRecord, neo);
        EXPECT_EQ(seen.oldResult, 0u);
        EXPECT_EQ(seen.oldUid, 1001u);
        const std::string text = c.text;
        EXPECT_EQ(seen.text, text);
        if (c.uri == 2051) {
            EXPECT_EQ(seen.ver, 7u);
            EXPECT_EQ(seen.uid, 1001u);
            EXPECT_EQ(seen.ret, 0u);
            EXPECT_EQ(seen.syncText, text);
            EXPECT_EQ(seen.res, 99u);  // asUpdate() is null for a 2051 answer
        } else {
            EXPECT_EQ(seen.res, 0u);
            EXPECT_EQ(seen.updateText, text);
            EXPECT_EQ(seen.ver, 99u);  // asGetAndCheck() is null for a 515 answer
        }
        EXPECT_EQ(nick(), u"Neo");

        // The test host's copy is the whole answer too, and marshals to the
        // same bytes (515's optional fields are always written).
        ASSERT_TRUE(host.events[0].answer);
        EXPECT_EQ(sox::toText(host.events[0].answer->toValue()), c.dump);
        // The 515 that ends after the profile comes back six bytes longer than it arrived: four
        // for res 0 and two for the empty text's length.
        EXPECT_EQ(HexText::encode(sox::packToString(*host.events[0].answer)), c.remarshal);
        host.loginState(12);
    }
}

// A refusal is an answer but does not end the retry. With the earlier records cleared, 240000 on
// the clock brings exactly two more requests.
TEST_F(UserMgr, RefusedCredentialKeepsRetrying) {
    respond(2051, profile(1001, 1, "x"));
    host.clearRecords();
    host.advance(240000);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{1795, 1795}));
}

// A listener that reads the store while handling 91000 still sees the old nickname and must take
// the new one from the event. Starting from "unset" tells a callback that never ran from one that
// found the store empty.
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
    // The requested uid goes out, not the logged-in 1001: 2002 is 0x07d2, written d2070000 after a
    // first field of zero.
    EXPECT_EQ(HexText::encode(host.sent[0].body.substr(0, 8)), "00000000d2070000");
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
    // The host gets the caller's own object along with its marshalled bytes, not a copy of it.
    EXPECT_EQ(host.sent[0].payload, &update);
    EXPECT_EQ(host.sent[0].body, sox::packToString(update));

    LInfoReqUpdateUInfo empty;  // no message: nothing to send
    request(&empty);
    EXPECT_EQ(host.sent.size(), 1u);

    // Only a PropSet: success.
    PropSet onlyProps;
    // The body ends after the properties, so res keeps its 0 and the answer counts as success. It
    // carries no uid, and the event's 1001 is that of the logged-in user.
    onlyProps.set(2, "updated");
    respondBytes(515, sox::packToString(onlyProps));
    EXPECT_EQ(nick(), u"updated");
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{91000}));
    EXPECT_EQ(host.events[0].as<LInfoEvtUInfo>().uid, 1001u);

    host.clearRecords();
    // A nonzero res rejects the whole answer: its properties are not stored, so the nickname stays
    // "updated", and 91011 passes on the code and text.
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

// Two ways to stop before the manager: with result code 404 just the uri line is logged, and a
// body one byte short throws while being unpacked. Neither posts an event or ends the retry.
TEST_F(UserMgr, FailedResultCodeAndShortBodyNeverReachTheManager) {
    respond(2051, profile(1001, 0, "n"), 404);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] uri,  2051"}));
    std::string body = sox::packToString(profile(1001, 0, "n"));
    EXPECT_THROW(respondBytes(2051, body.substr(0, body.size() - 1)), sox::UnpackError);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(retrying());
}
