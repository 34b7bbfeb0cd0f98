// The module's lifetime through its two entry points, loaded with dlopen as
// a host loads it: many whole sessions keep memory flat, and releasing the
// module in the middle of things leaves nothing behind on the host.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/LoadedModule.h"
#include "RobustnessSupport.h"
#include "protocol/LInfoQlistMessages.h"
#include "fmbase/Log.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "protocomm/IProtoTask.h"

#if defined(__SANITIZE_ADDRESS__)
#define LINFO_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINFO_LEAK_SANITIZER 1
#endif
#endif
#if defined(LINFO_LEAK_SANITIZER)
extern "C" int __lsan_do_recoverable_leak_check();
#endif

namespace {

// The built library, loaded as a host loads it.
class Library : public LoadedModule {
public:
    Library() : LoadedModule(LINFO_MODULE_PATH) {}
};

// Log lines are built as usual and dropped, so that no capture grows.
class QuietLog {
public:
    QuietLog() {
        SetLogSink([](const LogRecord&) {});
    }
    ~QuietLog() { SetLogSink(LogSink()); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

// A task of the host's own, which the module must leave where it is.
class HostTask : public IProtoTask {
public:
    void run() override { ++runs; }
    void setRepeat(bool) override {}
    bool isRepeat() const override { return false; }
    int runs = 0;
};

// One whole session of the demo account: login with its syncs, the login
// facts, requests the emulator answers, the retry timers, a resync pushed by
// the server, and logout.
struct SessionFigures {
    std::size_t heapSynced = 0;  // heap in use with the account synced
    std::size_t rowsSynced = 0;
    std::size_t sent = 0;
};

SessionFigures session(robust::EmulatedHost& host, protocol::ILoginProtoMod& m) {
    SessionFigures f;
    host.loginState(linfo::kLoginStateLoggedIn);
    host.pump(m);
    LInfoHostLoginFacts facts;
    facts.ispType = 2;
    facts.udb = "demo";
    facts.cookie = "cookie";
    facts.ticket = "ticket";
    host.deliverHostEvent(&facts);

    LInfoReqAddFavor add;
    add.sid = 50002;
    add.value = 1;
    m.onRequest(&add);
    LInfoReqChangeSidRemarkName remark;
    remark.sid = 50002;
    remark.remark = u"Friday concerts";
    m.onRequest(&remark);
    LInfoReqAddQList quick;
    quick.sid = 50001;
    quick.tid = 1;
    m.onRequest(&quick);
    LInfoReqSyncLeaveList leave;
    m.onRequest(&leave);
    LInfoReqApplyList apply;
    m.onRequest(&apply);
    host.pump(m);

    LInfoReqRemoveFavor removeFavor;
    removeFavor.sid = 50002;
    m.onRequest(&removeFavor);
    LInfoReqRemoveQList removeQuick;
    removeQuick.sid = 50001;
    m.onRequest(&removeQuick);
    host.pump(m);

    linfo::emulator::Packet resync = host.emulator.push("resync", {});
    host.answers.push_back(resync);
    host.pump(m);
    host.advance(10 * 60 * 1000);
    host.pump(m);

    f.heapSynced = robust::heapInUse();
    f.rowsSynced = robust::storeText(host.uid).size();
    f.sent = host.sent.size();
    host.loginState(linfo::kLoginStateSessionOver);
    return f;
}

}  // namespace

// getModule, a whole session, logout and releaseModule, many times over: the
// heap in use after each round, and with the account synced in each round,
// is the same every round once the first rounds have registered the names
// and built the tables that live for the process; the process's peak memory
// stops growing; and nothing leaks.
TEST(Lifetime, ManySessionsThroughTheEntryPointsKeepMemoryFlat) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    QuietLog quiet;

    constexpr std::size_t kRounds = 200;
    constexpr std::size_t kWarm = 10;
    std::vector<std::size_t> after(kRounds);
    std::vector<SessionFigures> figures(kRounds);
    std::vector<std::size_t> peak(kRounds);
    std::vector<std::size_t> left(kRounds);
    uint32_t uid = 0;
    for (std::size_t round = 0; round < kRounds; ++round) {
        {
            robust::EmulatedHost host;
            uid = host.uid;
            protocol::ILoginProtoMod* m = lib.get(&host);
            ASSERT_NE(m, nullptr);
            figures[round] = session(host, *m);
            lib.release();
            left[round] = host.thread().scheduledCount() + host.observers().size() + (Data::queryDatabase(uid) ? 1 : 0);
        }
        after[round] = robust::heapInUse();
        peak[round] = robust::peakResident();
    }

    for (std::size_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(left[round], 0u) << "a task, an observer or the database outlived the session";
        EXPECT_GT(figures[round].rowsSynced, 0u);
        EXPECT_EQ(figures[round].sent, figures[0].sent);
        EXPECT_EQ(figures[round].rowsSynced, figures[0].rowsSynced);
    }
    // Flat: the heap in use neither trends up from round to round nor strays
    // far. (The C library keeps a few freed blocks per size in a cache of
    // its own that it counts as in use, so single figures differ by a few
    // hundred bytes.) A leak of 64 bytes a round shows as a trend.
    std::vector<std::size_t> synced;
    for (const SessionFigures& f : figures) synced.push_back(f.heapSynced);
    for (const auto& [label, series] :
         {std::pair<const char*, const std::vector<std::size_t>*>{"after each round", &after},
          {"with the account synced", &synced}}) {
        SCOPED_TRACE(label);
        std::vector<std::size_t> warm(series->begin() + kWarm, series->end());
        EXPECT_LE(robust::trendPerStep(warm), 64.0) << robust::seriesText(warm);
        EXPECT_LE(*std::max_element(warm.begin(), warm.end()) - *std::min_element(warm.begin(), warm.end()),
                  std::size_t{16} << 10)
            << robust::seriesText(warm);
    }
#if !defined(LINFO_SANITIZED)
    // The sanitizers keep freed memory aside for a while; without them the
    // peak is the same once the rounds repeat.
    EXPECT_LE(peak[kRounds - 1] - peak[kWarm], std::size_t{1} << 20);
#endif
#if defined(LINFO_LEAK_SANITIZER)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (see above)";
#endif
}

// releaseModule while the login is still in progress (its syncs asked for,
// no answer yet), with the retry timers posted and a user-interface request
// out: the module's tasks leave the task thread (the host's own stay), its
// observer is unregistered, and the clock moving on afterwards reaches
// nothing of it.
TEST(Lifetime, ReleaseDuringALoginInProgressLeavesNothingOnTheHost) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    LogCapture log;
    TestHost host;
    host.uid = 4242;
    HostTask own;
    host.thread().post(&own, 1000000);

    protocol::ILoginProtoMod* m = lib.get(&host);
    ASSERT_NE(m, nullptr);
    host.loginState(linfo::kLoginStateLoggedIn);
    LInfoReqAddFavor add;
    add.sid = 9;
    m->onRequest(&add);
    host.advance(120000);  // the profile's first retry
    ASSERT_GT(host.thread().scheduledCount(), 1u) << "the module's retry timers are posted";
    ASSERT_EQ(host.observers().size(), 1u);
    const std::size_t sent = host.sent.size();
    const std::size_t removes = host.thread().removeCount();

    lib.release();
    EXPECT_EQ(host.removeObserverCalls, 1);
    EXPECT_TRUE(host.observers().empty());
    ASSERT_EQ(host.thread().scheduledCount(), 1u);
    EXPECT_EQ(host.thread().scheduled()[0].task, &own);
    EXPECT_GT(host.thread().removeCount(), removes);

    host.advance(24 * 60 * 60 * 1000);
    EXPECT_EQ(host.sent.size(), sent) << "a timer of the released module fired";
    EXPECT_EQ(own.runs, 1);

    // A new module on the same host starts clean, and a late answer meant
    // for the old one, delivered before the new one logs in, writes nothing.
    protocol::ILoginProtoMod* fresh = lib.get(&host);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(host.observers().size(), 1u);
    PSyncQListRes late;
    PQListItem item;
    item.sid = 77;
    late.list = {item};
    sox::BytesPacket packet(2310, 200, sox::packToString(late));
    const std::string before = robust::storeText(host.uid);
    EXPECT_NO_THROW(fresh->onResponse(&packet));
    EXPECT_EQ(robust::storeText(host.uid), before);
    host.loginState(linfo::kLoginStateSessionOver);
    lib.release();
    EXPECT_TRUE(host.observers().empty());
    EXPECT_EQ(host.thread().scheduledCount(), 0u);
    Data::dropDatabase(host.uid);
}

// Whatever state the module is in, releaseModule removes its tasks and its
// observer.
TEST(Lifetime, ReleaseFromEveryStateLeavesNoTaskAndNoObserver) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    QuietLog quiet;
    struct Case {
        const char* label;
        std::vector<uint32_t> states;
    };
    const Case cases[] = {
        {"never logged in", {}},
        {"logged in", {5}},
        {"logged in twice", {5, 5}},
        {"logged out", {5, 12}},
        {"logged out without a login", {12}},
        {"logged in again", {5, 12, 5}},
        {"another state", {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        robust::EmulatedHost host;
        protocol::ILoginProtoMod* m = lib.get(&host);
        ASSERT_NE(m, nullptr);
        for (uint32_t s : c.states) {
            host.loginState(s);
            host.advance(300000);
        }
        lib.release();
        EXPECT_EQ(host.thread().scheduledCount(), 0u);
        EXPECT_TRUE(host.observers().empty());
        Data::dropDatabase(host.uid);
    }
}
