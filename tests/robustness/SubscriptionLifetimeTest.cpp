// A user interface unsubscribes from a table on its own thread and frees at
// once what its callback uses, while the writer keeps notifying on another
// thread. Once unsubscribe has returned, the callback must not run, nor be
// still running: otherwise it reads freed memory (the sanitizers report it;
// in every build the callback itself notices that its subscription was
// closed before it ran).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

struct Probe {
    std::atomic<bool> closed{false};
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
    std::atomic<uint64_t> late{0};
    std::atomic<uint64_t> calls{0};
    std::thread writer([&] {
        comptr<Data::ITableWriter> w = table->getWriter();
        for (uint32_t i = 0; !stop.load(std::memory_order_acquire); ++i) {
            w->lock();
            w->addRow(Data::RowKey{i % 8, 1})->setDword(value, i);
            w->unlock();
            set->setDword(value, i);
        }
    });

    constexpr int kCycles = 50000;
    for (int i = 0; i < kCycles; ++i) {
        auto* probe = new Probe;
        // The callback looks at its probe a while, as one that does some
        // work would: an unsubscribe that returns while it runs shows.
        auto callback = [probe, &late, &calls](const Data::ChangeNotice&) {
            for (int k = 0; k < 64; ++k) {
                if (probe->closed.load(std::memory_order_acquire)) {
                    late.fetch_add(1, std::memory_order_relaxed);
                    break;
                }
            }
            calls.fetch_add(1, std::memory_order_relaxed);
        };
        // Each of the three kinds of subscription in turn.
        if (i % 3 == 0) {
            table->unsubscribe(table->subscribe(callback));
        } else if (i % 3 == 1) {
            set->unsubscribe(set->subscribe(callback));
        } else {
            db->unsubscribe(db->subscribe(callback));
        }
        probe->closed.store(true, std::memory_order_release);
        delete probe;
    }
    stop.store(true, std::memory_order_release);
    writer.join();

    EXPECT_GT(calls.load(), 0u) << "the writer never reached a subscriber";
    EXPECT_EQ(late.load(), 0u) << "callbacks ran after their unsubscribe had returned";
    Data::dropDatabase(kDatabase);
}
