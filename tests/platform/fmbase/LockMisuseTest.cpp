// Releasing a lock that another thread holds is a programming error: debug
// and sanitizer builds stop on it rather than let the holder's lock go or
// silently ignore the mistake.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "FmbaseTestSupport.h"

// Where asserts are on; ThreadSanitizer's runtime does not take the death
// test's re-run of the binary with threads well, so it is left out there.
#if !defined(NDEBUG) && !defined(__SANITIZE_THREAD__)
#define LINFO_LOCK_DEATH_TESTS 1
#endif

namespace {

#ifdef LINFO_LOCK_DEATH_TESTS

// Runs `release` on this thread while another thread holds the lock that
// `hold` takes (and `letGo` gives back).
template <class Hold, class Release, class LetGo>
void releaseWhileAnotherThreadHolds(Hold hold, Release release, LetGo letGo) {
    std::promise<void> held;
    std::promise<void> done;
    std::thread holder([&] {
        hold();
        held.set_value();
        done.get_future().wait();
        letGo();
    });
    held.get_future().wait();
    release();
    done.set_value();
    holder.join();
}

#endif

}  // namespace

class LockMisuse : public fmtest::DatabaseTest {};

#ifdef LINFO_LOCK_DEATH_TESTS

TEST_F(LockMisuse, EndingAWriteScopeThatAnotherThreadHoldsStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto table = friends();
    auto writer = table->getWriter();
    EXPECT_DEATH(
        releaseWhileAnotherThreadHolds([&] { writer->lock(); }, [&] { writer->unlock(); }, [&] { writer->unlock(); }),
        "another thread holds");
}

TEST_F(LockMisuse, EndingABatchThatAnotherThreadHoldsStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto set = db->openFieldSet(fmtest::id(u"fsUser"));
    ASSERT_TRUE(set);
    EXPECT_DEATH(releaseWhileAnotherThreadHolds([&] { set->beginUpdate(); }, [&] { set->endUpdate(); },
                                                [&] { set->endUpdate(); }),
                 "another thread holds");
}

#endif

TEST_F(LockMisuse, EndingWhatNoThreadHoldsDoesNothing) {
    auto table = friends();
    auto writer = table->getWriter();
    writer->unlock();
    writer->lock();
    writer->addRow(Data::RowKey{1});
    writer->unlock();
    EXPECT_EQ(table->getRows()->count(), 1u);
}
