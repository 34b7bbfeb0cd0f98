// A user interface unsubscribes from a table on its own thread and frees at
// once what its callback uses, while the writer keeps notifying on another
// thread. Once unsubscribe has returned, the callback must not run, nor be
// still running. Each subscription has a flag of its own, set the moment its
// unsubscribe returns; the flags live in a deque whose elements never move,
// past the end of every subscription, so a late callback reads a flag that
// is still there, finds it set, and counts itself late.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>

#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/ITableWriter.h"

namespace {

constexpr uint32_t kDatabase = 0x5B5C;

const char kTemplate[] =
    R"(<tables><table name="tblSubscriptionRace" index-col="dwKey" index-type="map">)"
    R"(<col name="dwKey" type="dword"/><col name="dwValue" type="dword"/></table>)"
    R"(<fieldset name="setSubscriptionRace"><col name="dwValue" type="dword"/></fieldset></tables>)";

// One subscription's cycle, as its callback sees it.
struct Cycle {
    // Set once unsubscribe has returned.
    std::atomic<bool> closed{false};
    // Calls that began.
    std::atomic<uint32_t> calls{0};
};

}  // namespace

TEST(SubscriptionLifetime, NoCallbackRunsOnceItsUnsubscribeHasReturned) {
    comptr<Data::IDatabase> db = Data::createDatabase(kDatabase);
    ASSERT_TRUE(db);
    ASSERT_NE(db->loadDataTemplate(kTemplate, sizeof kTemplate - 1), 0);
    comptr<Data::ITable> table = db->createTable(insert_name_id(u"tblSubscriptionRace"));
    comptr<Data::IFieldSet> set = db->openFieldSet(insert_name_id(u"setSubscriptionRace"));
    ASSERT_TRUE(table && set);
    const NameId value = insert_name_id(u"dwValue");

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        comptr<Data::ITableWriter> w = table->getWriter();
        for (uint32_t i = 0; !stop.load(std::memory_order_acquire); ++i) {
            w->lock();
            w->addRow(Data::RowKey{i % 8, 1})->setDword(value, i);
            w->unlock();
            set->setDword(value, i);
        }
    });

    // At least kMinCycles subscriptions, and on until a call reached at
    // least kMinReached subscriptions of each kind. Every kWaitEvery-th
    // subscription waits for a call to begin before it unsubscribes, so that
    // its unsubscribe meets a callback that is running, or the writer about
    // to call it again, whatever the scheduling; the others unsubscribe at
    // once. (So the cycles alone reach every kind often enough; the deadline
    // is reached only when the writer hangs.)
    constexpr uint64_t kMinCycles = 20000;
    constexpr uint32_t kMinReached = 40;
    constexpr uint64_t kWaitEvery = 160;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::deque<Cycle> cycles;
    std::array<uint32_t, 3> reached{};  // subscriptions of each kind a call reached
    std::atomic<uint64_t> late{0};
    bool hung = false;
    uint64_t i = 0;
    auto enough = [&] {
        for (uint32_t r : reached) {
            if (r < kMinReached) return false;
        }
        return i >= kMinCycles;
    };
    for (; !enough(); ++i) {
        Cycle& cycle = cycles.emplace_back();
        // The callback looks at its flag a while, as one that does some work
        // would, and once more as it ends: an unsubscribe that returned while
        // it ran, or before it began, shows.
        auto callback = [&cycle, &late](const Data::ChangeNotice&) {
            cycle.calls.fetch_add(1, std::memory_order_acq_rel);
            bool closed = false;
            for (int k = 0; k < 64 && !closed; ++k) closed = cycle.closed.load(std::memory_order_acquire);
            if (closed || cycle.closed.load(std::memory_order_acquire)) late.fetch_add(1, std::memory_order_relaxed);
        };
        const auto waitForACall = [&] {
            if (i % kWaitEvery != 0) return;
            // Yields first; then sleeps a little each time, since on a
            // single CPU a yield need not let the busy writer in.
            for (int k = 0; cycle.calls.load(std::memory_order_acquire) == 0; ++k) {
                if (std::chrono::steady_clock::now() > deadline) {
                    hung = true;
                    return;
                }
                if (k < 64) {
                    std::this_thread::yield();
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            }
        };
        // Each of the three kinds of subscription in turn.
        const std::size_t kind = i % 3;
        if (kind == 0) {
            const Data::SubscriptionId id = table->subscribe(callback);
            waitForACall();
            table->unsubscribe(id);
        } else if (kind == 1) {
            const Data::SubscriptionId id = set->subscribe(callback);
            waitForACall();
            set->unsubscribe(id);
        } else {
            const Data::SubscriptionId id = db->subscribe(callback);
            waitForACall();
            db->unsubscribe(id);
        }
        cycle.closed.store(true, std::memory_order_release);
        if (hung) break;
        if (cycle.calls.load(std::memory_order_acquire) != 0) ++reached[kind];
    }
    stop.store(true, std::memory_order_release);
    writer.join();

    EXPECT_FALSE(hung) << "no notice reached a subscriber within the deadline";
    SCOPED_TRACE(testing::Message() << i << " subscriptions; reached: table " << reached[0] << ", field set "
                                    << reached[1] << ", database " << reached[2]);
    EXPECT_GE(i, kMinCycles);
    for (uint32_t r : reached) EXPECT_GE(r, kMinReached);
    EXPECT_EQ(late.load(), 0u) << "callbacks ran after their unsubscribe had returned";
    Data::dropDatabase(kDatabase);
}
