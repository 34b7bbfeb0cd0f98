// What the host does inside the module's callbacks: releaseModule from any of
// them (a user interface that closes on an event), and a sendRequest or
// postEvent that throws. Through the built library loaded with dlopen, with
// the emulator answering; under AddressSanitizer a module destroyed under
// its own running code shows as a use after free.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "RobustnessSupport.h"
#include "fmbase/NameId.h"
#include "logininfo/LInfoIds.h"
#include "logininfo/LInfoRequests.h"
#include "protocomm/IProtoTask.h"
#include "support/LoadedModule.h"

namespace {

constexpr uint64_t kMinute = 60 * 1000;

// A task of the host's own, which must outlive any module.
struct HostTask : IProtoTask {
    int runs = 0;
    void run() override { ++runs; }
    void setRepeat(bool) override {}
    bool isRepeat() const override { return false; }
};

class HostCallbacks : public ::testing::Test {
public:
    HostCallbacks() : lib(LINFO_MODULE_PATH) {}
    void SetUp() override {
        ASSERT_TRUE(lib.loaded());
        module = lib.get(&host);
        ASSERT_NE(module, nullptr);
        forward = host.onSend;  // the emulator's answering
    }
    void TearDown() override {
        lib.release();
        Data::dropDatabase(host.uid);
    }

    // Calls `inside` at the next send of `uri`, then answers as before.
    void atSend(uint32_t uri, std::function<void()> inside) {
        host.onSend = [this, uri, inside](const SentRequest& r) {
            forward(r);
            if (r.uri == uri && inside) {
                auto once = inside;
                host.onSend = forward;
                once();
            }
        };
    }
    void releaseNow() {
        lib.release();
        released = true;
        sentAtRelease = host.sent.size();
        eventsAtRelease = host.events.size();
    }
    // Delivers the waiting answers until the host has released the module.
    void pumpUntilReleased() {
        while (!released && !host.answers.empty()) {
            linfo::emulator::Packet p = std::move(host.answers.front());
            host.answers.pop_front();
            sox::BytesPacket packet(p.uri, p.code, std::move(p.body));
            module->onResponse(&packet);
        }
    }

    LoadedModule lib;
    robust::EmulatedHost host;
    std::function<void(const SentRequest&)> forward;
    protocol::ILoginProtoMod* module = nullptr;
    bool released = false;
    // What the host had received when it released the module.
    std::size_t sentAtRelease = 0;
    std::size_t eventsAtRelease = 0;
};

}  // namespace

TEST_F(HostCallbacks, ReleaseFromInsideEveryKindOfCallbackWaitsForTheOutermostCall) {
    HostTask own;
    host.thread().post(&own, 48 * 60 * kMinute);
    struct Case {
        const char* label;
        std::function<void(HostCallbacks&)> arrange;  // sets the release up
        std::function<void(HostCallbacks&)> act;      // the host's call into the module
    } cases[] = {
        {"postEvent of the profile (91000)",
         [](HostCallbacks& t) {
             t.host.onEvent = [&t](const void* record) {
                 uint32_t id = 0;
                 std::memcpy(&id, record, sizeof id);
                 if (id == linfo::evt::kUInfo && !t.released) t.releaseNow();
             };
         },
         [](HostCallbacks& t) { t.pumpUntilReleased(); }},
        {"getProperty of the uid during login (102)",
         [](HostCallbacks& t) {
             t.host.onProperty = [&t](int key) {
                 if (key == 102 && !t.released) t.releaseNow();
             };
         },
         [](HostCallbacks&) {}},
        {"sendRequest of the profile request during login (1795)",
         [](HostCallbacks& t) { t.atSend(1795, [&t] { t.releaseNow(); }); }, [](HostCallbacks&) {}},
        {"sendRequest of the favourite list's retry task",
         [](HostCallbacks& t) {
             t.host.answers.clear();  // the first syncs go unanswered
             t.atSend(4614, [&t] { t.releaseNow(); });
         },
         [](HostCallbacks& t) { t.host.advance(5 * kMinute + 1); }},
        {"a table subscriber during the favourite list's answer",
         [](HostCallbacks& t) {
             auto db = Data::queryDatabase(t.host.uid);
             ASSERT_TRUE(db);
             auto table = db->openTable(insert_name_id(u"tblLoginSList"));
             ASSERT_TRUE(table);
             table->subscribe([&t](const Data::ChangeNotice&) {
                 if (!t.released) t.releaseNow();
             });
         },
         [](HostCallbacks& t) { t.pumpUntilReleased(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        released = false;
        host.onEvent = nullptr;
        host.onSend = forward;
        host.answers.clear();
        if (!module) module = lib.get(&host);
        ASSERT_NE(module, nullptr);
        host.onProperty = nullptr;
        const bool releasesAtLogin = std::string(c.label).find("during login") != std::string::npos;
        if (releasesAtLogin) c.arrange(*this);
        EXPECT_NO_THROW(host.loginState(linfo::kLoginStateLoggedIn));
        if (!releasesAtLogin) {
            c.arrange(*this);
            EXPECT_NO_THROW(c.act(*this));
        }
        ASSERT_TRUE(released);
        // From the release on, the rest of the host's call sent and posted
        // nothing (the login goes on after 102 and 1795 are met).
        EXPECT_EQ(host.sent.size(), sentAtRelease) << "requests sent by the released module";
        EXPECT_EQ(host.events.size(), eventsAtRelease) << "events posted by the released module";
        module = nullptr;
        // Nothing of the released module stays with the host.
        EXPECT_TRUE(host.observers().empty());
        ASSERT_EQ(host.thread().scheduledCount(), 1u);
        EXPECT_EQ(host.thread().scheduled()[0].task, &own);
        host.forget();
        host.answers.clear();
        host.advance(40 * kMinute);
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(host.events.empty());

        // A fresh module works.
        host.onEvent = nullptr;
        host.onProperty = nullptr;
        host.onSend = forward;
        module = lib.get(&host);
        ASSERT_NE(module, nullptr);
        host.loginState(linfo::kLoginStateLoggedIn);
        host.pump(*module);
        EXPECT_FALSE(robust::storeText(host.uid).empty());
        host.loginState(linfo::kLoginStateSessionOver);
        lib.release();
        module = nullptr;
        host.forget();
        host.answers.clear();
    }
    EXPECT_EQ(own.runs, 0);
}

TEST_F(HostCallbacks, ASendThatThrowsAtLoginStillStartsEverySyncAndReachesTheHost) {
    atSend(1795, [] { throw std::runtime_error("link down"); });
    try {
        host.loginState(linfo::kLoginStateLoggedIn);
        ADD_FAILURE() << "the host's exception did not reach the host";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "link down");
    }
    // Every first request went out after the failed one, and the retry
    // tasks are armed: the profile is asked for again two minutes later.
    std::vector<uint32_t> uris;
    for (const SentRequest& r : host.sent) uris.push_back(r.uri);
    EXPECT_EQ(uris, (std::vector<uint32_t>{1795, 4614, 2311, 2054, 20743}));
    EXPECT_EQ(host.thread().scheduledCount(), 3u);
    host.pump(*module);
    comptr<Data::ITable> favourites = Data::queryDatabase(host.uid)->openTable(insert_name_id(u"tblLoginSList"));
    ASSERT_TRUE(favourites);
    EXPECT_GT(favourites->getRows()->count(), 0u);
}

TEST_F(HostCallbacks, AnEventThatThrowsStillStoresWhatItReports) {
    host.onEvent = [](const void* record) {
        uint32_t id = 0;
        std::memcpy(&id, record, sizeof id);
        if (id == linfo::evt::kUInfo) throw std::runtime_error("the window is gone");
    };
    host.loginState(linfo::kLoginStateLoggedIn);
    try {
        host.pump(*module);
        ADD_FAILURE() << "the host's exception did not reach the host";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the window is gone");
    }
    // The profile is stored and its retry stopped, as without the exception.
    comptr<Data::IFieldSet> uinfo = Data::queryDatabase(host.uid)->openFieldSet(insert_name_id(u"tblLoginUInfo"));
    ASSERT_TRUE(uinfo);
    EXPECT_FALSE(uinfo->getString(insert_name_id(u"strNick")).empty());
    host.onEvent = nullptr;
    host.pump(*module);  // the answers after the one that threw
    host.forget();
    host.advance(2 * kMinute + 1);
    for (const SentRequest& r : host.sent) EXPECT_NE(r.uri, 1795u) << "the profile was asked for again";
}
