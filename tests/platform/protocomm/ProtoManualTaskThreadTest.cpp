/*
 * Exercises a task thread whose clock is simulated: advance moves it through a window of time,
 * runs the tasks that fall due with now() at their due time, and leaves it at the end of the
 * window. Each task logs its name with the time it saw, so whole runs can be compared with exact
 * expected logs. Hooks called from run() change the schedule, stop the thread or destroy the task
 * while an advance is in progress.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocomm/IProtoTask.h"
#include "protocomm/ProtoManualTaskThread.h"

namespace {

// (task name, now() during its run)
using RunLog = std::vector<std::pair<std::string, uint64_t>>;

// Counts and logs each run before calling the onRun hook. The thread and the log are held by
// reference and must outlive the task.
class Task : public IProtoTask {
public:
    Task(std::string name, ProtoManualTaskThread& thread, RunLog& log, bool repeat = false)
        : m_name(std::move(name)), m_thread(thread), m_log(log), m_repeat(repeat) {}

    void run() override {
        ++m_runs;
        m_log.emplace_back(m_name, m_thread.now());
        // The hook comes last because it may delete the task; no member may be used after it
        // returns.
        if (onRun) {
            onRun();
        }
    }
    void setRepeat(bool repeat) override { m_repeat = repeat; }
    bool isRepeat() const override { return m_repeat; }

    int runs() const { return m_runs; }

    // Extra work done at the end of run(); may destroy the task.
    std::function<void()> onRun;

private:
    std::string m_name;
    ProtoManualTaskThread& m_thread;
    RunLog& m_log;
    bool m_repeat;
    int m_runs = 0;
};

// Tasks made by task() belong to the test body, and the thread is given plain pointers to them. A
// task must therefore stay alive during any advance that could still run it.
class ProtoManualTaskThreadTest : public ::testing::Test {
protected:
    ProtoManualTaskThread thread;
    RunLog log;

    std::unique_ptr<Task> task(const std::string& name, bool repeat = false) {
        return std::make_unique<Task>(name, thread, log, repeat);
    }
};

TEST_F(ProtoManualTaskThreadTest, OneShotsRunInDueOrderWithTiesInPostingOrder) {
    struct Post {
        std::string name;
        unsigned delay;
    };
    struct Case {
        const char* label;
        std::vector<Post> posts;
        RunLog expected;
    };
    const std::vector<Case> cases = {
        {"reverse posting order", {{"a", 30}, {"b", 20}, {"c", 10}}, {{"c", 10}, {"b", 20}, {"a", 30}}},
        {"ties keep posting order", {{"a", 10}, {"b", 10}, {"c", 10}}, {{"a", 10}, {"b", 10}, {"c", 10}}},
        {"ties among others",
         {{"a", 30}, {"b", 10}, {"c", 20}, {"d", 10}},
         {{"b", 10}, {"d", 10}, {"c", 20}, {"a", 30}}},
        {"zero delay runs at the start", {{"a", 5}, {"b", 0}}, {{"b", 0}, {"a", 5}}},
        {"due at the end of the window runs", {{"a", 100}}, {{"a", 100}}},
        {"beyond the window does not run", {{"a", 101}, {"b", 50}}, {{"b", 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own thread and log, so it starts at time 0 with nothing left over.
        ProtoManualTaskThread local;
        RunLog runs;
        std::vector<std::unique_ptr<Task>> tasks;
        for (const Post& p : c.posts) {
            tasks.push_back(std::make_unique<Task>(p.name, local, runs));
            local.post(tasks.back().get(), p.delay);
        }
        local.advance(100);
        EXPECT_EQ(runs, c.expected);
        EXPECT_EQ(local.now(), 100u);
        // These tasks are all one-shots, so those that did not run must still be scheduled. In the
        // last case two are posted, one runs at 50, and the one due at 101 is left.
        EXPECT_EQ(local.scheduledCount(), c.posts.size() - c.expected.size());
    }
}

// Splitting the window into 9 and 1 shows that separate advances add up and that a task runs
// exactly when the clock reaches its due time.
TEST_F(ProtoManualTaskThreadTest, TaskDoesNotRunBeforeItsDueTime) {
    auto a = task("a");
    thread.post(a.get(), 10);
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(10));
    thread.advance(9);
    EXPECT_EQ(a->runs(), 0);
    EXPECT_EQ(thread.now(), 9u);
    thread.advance(1);
    EXPECT_EQ(log, (RunLog{{"a", 10}}));
    EXPECT_FALSE(thread.isScheduled(a.get()));
    EXPECT_EQ(thread.dueTime(a.get()), std::nullopt);
}

TEST_F(ProtoManualTaskThreadTest, ImmediatePostRunsOnceAtTheCurrentTime) {
    auto a = task("a", true);  // repeating, but post(task) has no period
    thread.advance(5);
    thread.post(a.get());
    EXPECT_EQ(a->runs(), 0);  // posting never runs the task by itself
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(5));
    // An advance of 0 runs what is already due without moving the clock, so the run is logged at
    // 5.
    thread.advance(0);
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 5}}));
    EXPECT_EQ(thread.scheduledCount(), 0u);
}

// The next due time counts from the previous due time, not from the end of the window. Runs at 10,
// 20 and 30 leave the next at 40, although the clock stands at 35.
TEST_F(ProtoManualTaskThreadTest, RepeatingTaskRunsEveryPeriodAfterItsDueTime) {
    auto a = task("a", true);
    auto once = task("once", false);
    thread.post(a.get(), 10);
    thread.post(once.get(), 10);
    thread.advance(35);
    EXPECT_EQ(log, (RunLog{{"a", 10}, {"once", 10}, {"a", 20}, {"a", 30}}));
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(40));
    EXPECT_FALSE(thread.isScheduled(once.get()));
}

// The repeat flag must be read after run() returns. It is turned off during the run at 20, so
// nothing is scheduled for 30.
TEST_F(ProtoManualTaskThreadTest, RepeatEndsWhenTaskTurnsRepeatOff) {
    auto a = task("a", true);
    Task* raw = a.get();
    a->onRun = [raw] {
        if (raw->runs() == 2) {
            raw->setRepeat(false);
        }
    };
    thread.post(a.get(), 10);
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 10}, {"a", 20}}));
    EXPECT_FALSE(thread.isScheduled(a.get()));
}

// Rescheduling gives a task a new place in the posting order. At 20, b goes first because it was
// posted at time 0, while a was rescheduled only at 10.
TEST_F(ProtoManualTaskThreadTest, RescheduledRepeatRunsAfterTasksPostedEarlierForTheSameTime) {
    auto a = task("a", true);
    auto b = task("b");
    thread.post(a.get(), 10);  // due 10, then 20
    thread.post(b.get(), 20);  // posted before a is rescheduled for 20
    thread.advance(20);
    EXPECT_EQ(log, (RunLog{{"a", 10}, {"b", 20}, {"a", 20}}));
}

// A task has at most one entry, so the second post drops the one due at 10. The new due time is 5
// + 20 = 25, followed by 45 and 65, and the next is 85.
TEST_F(ProtoManualTaskThreadTest, RepostReschedulesWithTheNewPeriod) {
    auto a = task("a", true);
    thread.post(a.get(), 10);
    thread.advance(5);
    thread.post(a.get(), 20);
    EXPECT_EQ(thread.scheduledCount(), 1u);
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(25));
    thread.advance(60);
    EXPECT_EQ(log, (RunLog{{"a", 25}, {"a", 45}, {"a", 65}}));
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(85));
}

// The due time stays the same, but the repost costs a its earlier place.
TEST_F(ProtoManualTaskThreadTest, RepostMovesTaskBehindOthersDueAtTheSameTime) {
    auto a = task("a");
    auto b = task("b");
    thread.post(a.get(), 10);
    thread.post(b.get(), 10);
    thread.post(a.get(), 10);
    thread.advance(10);
    EXPECT_EQ(log, (RunLog{{"b", 10}, {"a", 10}}));
}

// The post without a delay replaces both the due time and the period, so a runs at 0 and nothing
// remains for 10.
TEST_F(ProtoManualTaskThreadTest, ImmediateRepostOfRepeatingTaskMakesItOneShot) {
    auto a = task("a", true);
    thread.post(a.get(), 10);
    thread.post(a.get());
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 0}}));
    EXPECT_FALSE(thread.isScheduled(a.get()));
}

TEST_F(ProtoManualTaskThreadTest, RemoveCancelsAndIsHarmlessForUnscheduledTasks) {
    auto a = task("a");
    auto b = task("b");
    thread.remove(a.get());  // never scheduled
    thread.post(a.get(), 10);
    thread.post(b.get(), 20);
    thread.remove(a.get());
    thread.remove(a.get());  // already removed
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"b", 20}}));
    // The count is of calls, not of cancelled tasks: three calls were made and only one had an
    // entry to cancel.
    EXPECT_EQ(thread.removeCount(), 3u);
}

// A removal made during run() must win over the rescheduling that follows it. The second advance
// shows that the task does not come back later.
TEST_F(ProtoManualTaskThreadTest, RemoveInsideRunStopsTheRepeat) {
    auto a = task("a", true);
    Task* raw = a.get();
    a->onRun = [this, raw] { thread.remove(raw); };
    thread.post(a.get(), 10);
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 10}}));
    EXPECT_FALSE(thread.isScheduled(a.get()));
    thread.advance(100);
    EXPECT_EQ(a->runs(), 1);
}

// Both tasks are due at 10 in the same advance, so the thread cannot work through a list of due
// tasks taken beforehand; b has to be gone when its turn comes.
TEST_F(ProtoManualTaskThreadTest, RemoveInsideRunCancelsAnotherPendingTask) {
    auto a = task("a");
    auto b = task("b");
    Task* other = b.get();
    a->onRun = [this, other] { thread.remove(other); };
    thread.post(a.get(), 10);
    thread.post(b.get(), 10);
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 10}}));
}

// The task is created with new because it deletes itself. Removing it first takes its pointer out
// of the schedule, and it is made repeating so that the thread must notice the removal without
// asking the deleted task whether it repeats.
TEST_F(ProtoManualTaskThreadTest, TaskMayRemoveAndDestroyItselfInsideRun) {
    auto* a = new Task("a", thread, log, true);
    a->onRun = [this, a] {
        thread.remove(a);
        delete a;  // the thread must not touch the task after this
    };
    thread.post(a, 10);
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 10}}));
    EXPECT_EQ(thread.scheduledCount(), 0u);
}

TEST_F(ProtoManualTaskThreadTest, TaskIsScheduledAtItsDueTimeWhileItRuns) {
    auto a = task("a");
    bool scheduled = false;
    std::optional<uint64_t> due;
    Task* raw = a.get();
    // The answers are copied out during the run, because the entry of a one-shot is gone once the
    // run is over.
    a->onRun = [&, raw] {
        scheduled = thread.isScheduled(raw);
        due = thread.dueTime(raw);
    };
    thread.post(a.get(), 37);
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 37}}));
    EXPECT_TRUE(scheduled);
    EXPECT_EQ(due, std::optional<uint64_t>(37));
    EXPECT_EQ(thread.now(), 100u);
}

// Posts made during a run are placed by due time like any others: now at 10 runs before later at
// 15, although it was posted after it.
TEST_F(ProtoManualTaskThreadTest, TasksPostedInsideRunRunInTheSameAdvanceWhenDue) {
    auto a = task("a");
    auto later = task("later");
    auto now = task("now");
    auto outside = task("outside");
    a->onRun = [&] {
        thread.post(later.get(), 5);     // due 15, inside the window
        thread.post(now.get());          // due 10, after a
        thread.post(outside.get(), 15);  // due 25, outside the window
    };
    thread.post(a.get(), 10);
    thread.advance(20);
    EXPECT_EQ(log, (RunLog{{"a", 10}, {"now", 10}, {"later", 15}}));
    EXPECT_EQ(thread.dueTime(outside.get()), std::optional<uint64_t>(25));
    thread.advance(5);
    EXPECT_EQ(log.back(), (std::pair<std::string, uint64_t>{"outside", 25}));
}

// The post from the first run replaces the period of 10 with 3, counted from the current time 10.
// The runs at 13, 16 and 19 follow, and 22 lies beyond the window. If the old repeat had survived,
// there would be another run at 20.
TEST_F(ProtoManualTaskThreadTest, RepostInsideRunReplacesTheRepeat) {
    auto a = task("a", true);
    Task* raw = a.get();
    a->onRun = [this, raw] {
        if (raw->runs() == 1) {
            thread.post(raw, 3);
        }
    };
    thread.post(a.get(), 10);
    thread.advance(20);
    EXPECT_EQ(log, (RunLog{{"a", 10}, {"a", 13}, {"a", 16}, {"a", 19}}));
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(22));
    EXPECT_EQ(thread.scheduledCount(), 1u);
}

// With period 0 the task is due again at the very moment it ran, which would keep advance from
// ending. It waits for the next advance instead, with its due time moved to the end of the window:
// 10 after the first call and 17 after the last. The two calls in between both start at 10, hence
// two runs logged at 10.
TEST_F(ProtoManualTaskThreadTest, ZeroPeriodRepeatRunsOncePerAdvance) {
    auto a = task("a", true);
    auto b = task("b");
    thread.post(a.get(), 0);
    thread.post(b.get(), 5);
    thread.advance(10);
    EXPECT_EQ(log, (RunLog{{"a", 0}, {"b", 5}}));
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(10));
    thread.advance(0);
    thread.advance(7);
    EXPECT_EQ(log, (RunLog{{"a", 0}, {"b", 5}, {"a", 10}, {"a", 10}}));
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(17));
}

// The same limit holds for a one-shot that posts itself. Its second run is logged at 0 because it
// was already due when advance(4) began, and the post made there ends up due at 4.
TEST_F(ProtoManualTaskThreadTest, TaskRepostingItselfWithoutDelayRunsOncePerAdvance) {
    auto a = task("a");
    auto b = task("b");
    Task* raw = a.get();
    a->onRun = [this, raw] { thread.post(raw); };
    thread.post(a.get());
    thread.post(b.get());
    thread.advance(0);
    EXPECT_EQ(log, (RunLog{{"a", 0}, {"b", 0}}));
    thread.advance(4);
    EXPECT_EQ(log, (RunLog{{"a", 0}, {"b", 0}, {"a", 0}}));
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(4));
}

// Here no task posts itself, yet the pair could still go on forever. b has not run in this
// advance, so it runs when a posts it; a has already run, so its new post waits for the next
// advance.
TEST_F(ProtoManualTaskThreadTest, TasksPostingEachOtherWithoutDelayDoNotLoop) {
    auto a = task("a");
    auto b = task("b");
    a->onRun = [&] { thread.post(b.get()); };
    b->onRun = [&] { thread.post(a.get()); };
    thread.post(a.get());
    thread.advance(0);
    EXPECT_EQ(log, (RunLog{{"a", 0}, {"b", 0}}));
    EXPECT_TRUE(thread.isScheduled(a.get()));
}

// The sum max - 5 + 10 would wrap around to 4 and put the task in the past, so the due time is
// held at max. The repeat cannot get beyond max either, and must not run again and again there.
// The clock also stops at max instead of wrapping.
TEST_F(ProtoManualTaskThreadTest, RepeatAtTheEndOfTheClockRunsOnce) {
    auto a = task("a", true);
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    thread.advance(max - 5);
    thread.post(a.get(), 10);  // due time saturates
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(max));
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", max}}));
    EXPECT_EQ(thread.now(), max);
}

// The nested call would otherwise take the clock past 20 and run b. It is ignored, and the outer
// advance still ends at 15.
TEST_F(ProtoManualTaskThreadTest, AdvanceFromInsideRunDoesNothing) {
    auto a = task("a");
    auto b = task("b");
    a->onRun = [this] { thread.advance(100); };
    thread.post(a.get(), 10);
    thread.post(b.get(), 20);
    thread.advance(15);
    EXPECT_EQ(log, (RunLog{{"a", 10}}));
    EXPECT_EQ(thread.now(), 15u);
    EXPECT_TRUE(thread.isScheduled(b.get()));
}

TEST_F(ProtoManualTaskThreadTest, StoppedThreadMovesTheClockButRunsNothing) {
    auto a = task("a");
    thread.post(a.get(), 10);
    thread.stop();
    thread.advance(20);
    EXPECT_EQ(a->runs(), 0);
    EXPECT_EQ(thread.now(), 20u);
    EXPECT_TRUE(thread.isScheduled(a.get()));
    // The task is overdue by now, so this shows that the stop lasts beyond one advance.
    thread.advance(20);
    EXPECT_EQ(a->runs(), 0);
}

// After the stop the rest of the window passes without runs, and the clock still reaches 30.
// Stopping prevents runs but not scheduling, so a gets its next due time of 20 and keeps it
// although the clock is past it.
TEST_F(ProtoManualTaskThreadTest, StopInsideRunEndsTheAdvance) {
    auto a = task("a", true);
    auto b = task("b");
    a->onRun = [this] { thread.stop(); };
    thread.post(a.get(), 10);
    thread.post(b.get(), 20);
    thread.advance(30);
    EXPECT_EQ(log, (RunLog{{"a", 10}}));
    EXPECT_EQ(thread.now(), 30u);
    EXPECT_EQ(thread.dueTime(a.get()), std::optional<uint64_t>(20));  // still repeats
    EXPECT_TRUE(thread.isScheduled(b.get()));
}

TEST_F(ProtoManualTaskThreadTest, ClearDropsEveryTask) {
    auto a = task("a", true);
    auto b = task("b");
    thread.post(a.get(), 10);
    // Due at once, so b would run in the next advance if clear missed it.
    thread.post(b.get());
    thread.clear();
    EXPECT_EQ(thread.scheduledCount(), 0u);
    thread.advance(100);
    EXPECT_TRUE(log.empty());
}

// The clear happens while a is still running, so it must also cancel the repeat that would follow
// the run; otherwise a would run again at 20.
TEST_F(ProtoManualTaskThreadTest, ClearInsideRunDropsTheRunningRepeatAndTheRest) {
    auto a = task("a", true);
    auto b = task("b");
    a->onRun = [this] { thread.clear(); };
    thread.post(a.get(), 10);
    thread.post(b.get(), 20);
    thread.advance(100);
    EXPECT_EQ(log, (RunLog{{"a", 10}}));
    EXPECT_EQ(thread.scheduledCount(), 0u);
}

TEST_F(ProtoManualTaskThreadTest, CountsPostAndRemoveCalls) {
    auto a = task("a");
    auto b = task("b");
    thread.post(a.get(), 10);
    thread.post(a.get(), 20);  // a re-post is a call too
    thread.post(b.get());
    thread.post(nullptr);  // counted, schedules nothing
    thread.remove(a.get());
    thread.remove(a.get());
    EXPECT_EQ(thread.postCount(), 4u);
    EXPECT_EQ(thread.removeCount(), 2u);
    // Only b is left: the two posts of a shared one entry, which was removed, and the null post
    // added none.
    EXPECT_EQ(thread.scheduledCount(), 1u);
    thread.advance(0);
    EXPECT_EQ(thread.postCount(), 4u);  // running is not posting
}

// Entries come by due time and then by posting order, so b, due at 3, is listed before a although
// it was posted later. The period is the delay given to post, whether or not the task repeats: c
// has 20 as a does, and b has 0.
TEST_F(ProtoManualTaskThreadTest, ScheduledListsTasksInRunOrder) {
    auto a = task("a", true);
    auto b = task("b");
    auto c = task("c");
    thread.advance(3);
    thread.post(a.get(), 20);
    thread.post(b.get());
    thread.post(c.get(), 20);
    const std::vector<ProtoManualTaskThread::Entry> entries = thread.scheduled();
    // Stops the test on a wrong count, since the loop below uses the same index for the three
    // expected rows.
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        const Task* task;
        uint64_t due;
        unsigned period;
    } expected[] = {{b.get(), 3, 0}, {a.get(), 23, 20}, {c.get(), 23, 20}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].task, expected[i].task);
        EXPECT_EQ(entries[i].due, expected[i].due);
        EXPECT_EQ(entries[i].period, expected[i].period);
    }
}

}  // namespace
