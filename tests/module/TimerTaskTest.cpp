/*
 * Checks the timer task together with a manually advanced thread, whose clock moves only through
 * advance(). Owner binds its tick method to the task, and tick records the time of each run and
 * may cancel the task from within it.
 */
#include <gtest/gtest.h>

#include "frame/LInfoTimerTask.h"
#include "protocomm/ProtoManualTaskThread.h"

namespace {

struct Owner {
    ProtoManualTaskThread* thread = nullptr;
    LInfoTimerTask<Owner> task;
    int runs = 0;
    // 0 means that tick does not cancel the task.
    int stopAfter = 0;
    std::vector<uint64_t> times;

    Owner() {
        task.set(this, &Owner::tick);
        task.setRepeat(true);
    }
    void tick() {
        ++runs;
        times.push_back(thread->now());
        if (stopAfter != 0 && runs >= stopAfter) thread->remove(&task);
    }
};

}  // namespace

TEST(TimerTask, RepeatsEveryPeriodUntilTheOwnerCancelsInsideRun) {
    ProtoManualTaskThread thread;
    Owner owner;
    owner.thread = &thread;
    owner.stopAfter = 3;
    EXPECT_TRUE(owner.task.isRepeat());
    thread.post(&owner.task, 120000);
    thread.advance(1000000);
    // Advancing by 1000000 leaves room for eight periods of 120000, so stopping after three proves
    // the removal inside tick.
    EXPECT_EQ(owner.times, (std::vector<uint64_t>{120000, 240000, 360000}));
    EXPECT_FALSE(thread.isScheduled(&owner.task));
}

TEST(TimerTask, ReArmingAfterRemoveCountsThePeriodFromTheSecondArming) {
    ProtoManualTaskThread thread;
    Owner owner;
    owner.thread = &thread;
    thread.post(&owner.task, 300000);
    thread.advance(100000);
    thread.remove(&owner.task);
    thread.post(&owner.task, 300000);
    EXPECT_EQ(thread.scheduledCount(), 1u);
    thread.advance(300000);
    // Armed again at 100000, the task runs at 100000 + 300000; the first arming would have given
    // 300000.
    EXPECT_EQ(owner.times, (std::vector<uint64_t>{400000}));
}

TEST(TimerTask, WithoutRepeatRunsOnce) {
    ProtoManualTaskThread thread;
    Owner owner;
    owner.thread = &thread;
    owner.task.setRepeat(false);
    EXPECT_FALSE(owner.task.isRepeat());
    thread.post(&owner.task, 10);
    // Covers ten periods, so a repeat would show.
    thread.advance(100);
    EXPECT_EQ(owner.runs, 1);
}
