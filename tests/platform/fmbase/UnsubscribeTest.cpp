// unsubscribe() returns only once a call of the callback that is under way
// on another thread has ended. A callback blocks until the test releases it;
// meanwhile another thread unsubscribes it. The test waits until that thread
// either has returned from unsubscribe (wrong) or sleeps in the kernel,
// blocked inside unsubscribe, and only then releases the callback.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "FmbaseTestSupport.h"

using fmtest::id;

namespace {

// Whether the thread `tid` of this process sleeps in the kernel (as one does
// that waits for a mutex).
bool sleepsInTheKernel(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state == 'S' || state == 'D';
}

}  // namespace

class Unsubscribe : public fmtest::DatabaseTest {};

TEST_F(Unsubscribe, WaitsForACallUnderWayOnAnotherThread) {
    auto table = friends();
    auto set = db->openFieldSet(id(u"fsUser"));
    ASSERT_TRUE(set);
    auto w = table->getWriter();
    struct Case {
        const char* label;
        std::function<Data::SubscriptionId(Data::ChangeCallback)> subscribe;
        std::function<void(Data::SubscriptionId)> unsubscribe;
        std::function<void()> write;  // each time a new value
    };
    uint32_t n = 0;
    const Case cases[] = {
        {"table", [&](Data::ChangeCallback c) { return table->subscribe(std::move(c)); },
         [&](Data::SubscriptionId s) { table->unsubscribe(s); }, [&] { w->addRow(Data::RowKey{++n}); }},
        {"field set", [&](Data::ChangeCallback c) { return set->subscribe(std::move(c)); },
         [&](Data::SubscriptionId s) { set->unsubscribe(s); }, [&] { set->setDword(id(u"dwUid"), ++n); }},
        {"database", [&](Data::ChangeCallback c) { return db->subscribe(std::move(c)); },
         [&](Data::SubscriptionId s) { db->unsubscribe(s); }, [&] { w->addRow(Data::RowKey{++n}); }},
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto waitFor = [&](const std::function<bool()>& event) {
        while (!event()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<int> calls{0};
        std::atomic<bool> inCallback{false};
        std::atomic<bool> returned{false};
        std::atomic<bool> returnedWhileCalled{false};
        const Data::SubscriptionId sub = c.subscribe([&](const Data::ChangeNotice&) {
            if (calls.fetch_add(1) != 0) return;  // only the first call blocks
            inCallback = true;
            released.wait();
            returnedWhileCalled = returned.load();
        });

        std::thread writer([&] { c.write(); });
        if (!waitFor([&] { return inCallback.load(); })) {
            ADD_FAILURE() << "the write never called the callback";
            release.set_value();
            writer.join();
            continue;
        }
        std::atomic<pid_t> tid{0};
        std::thread unsubscriber([&] {
            tid = gettid();
            c.unsubscribe(sub);
            returned = true;
        });
        // Until the unsubscribing thread is blocked (or, wrongly, through).
        const bool settled =
            waitFor([&] { return returned.load() || (tid.load() != 0 && sleepsInTheKernel(tid.load())); });
        // A while more: an unsubscribe that was only slow to return would show.
        for (int k = 0; k < 1000 && !returned.load(); ++k) std::this_thread::yield();
        EXPECT_TRUE(settled);
        EXPECT_FALSE(returned.load()) << "unsubscribe returned while its callback was still running";

        release.set_value();
        writer.join();
        unsubscriber.join();
        EXPECT_TRUE(returned.load());
        EXPECT_FALSE(returnedWhileCalled.load());
        EXPECT_EQ(calls.load(), 1);
        // And once it has returned, the callback is not called again.
        c.write();
        EXPECT_EQ(calls.load(), 1);
    }
}
