/*
 * Exercises a task loop that its host drives by calling runDue, which runs the due tasks and
 * returns the wait until the next one, or nothing. Tasks write their names to a log owned by the
 * test, so the order and number of runs can be read from it. Hooks inside the tasks post, remove,
 * stop or throw in the middle of runDue. The loop runs on real time, so the checks use wide bounds
 * instead of exact waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocomm/IProtoTask.h"
#include "protocomm/ProtoLoopTaskThread.h"

namespace {

using namespace std::chrono_literals;

// Logs its name and then calls the onRun hook, so a run whose hook throws still leaves its entry.
// The log is held by reference and must outlive the task.
class Task : public IProtoTask {
public:
    Task(std::string name, std::vector<std::string>& log, bool repeat = false)
        : m_name(std::move(name)), m_log(log), m_repeat(repeat) {}
    void run() override {
        m_log.push_back(m_name);
        if (onRun) onRun();
    }
    void setRepeat(bool repeat) override { m_repeat = repeat; }
    bool isRepeat() const override { return m_repeat; }
    std::function<void()> onRun;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_repeat;
};

// Pumps the loop as a host's event loop does, sleeping until the next task
// is due, until `done` holds; a real hang ends at the deadline.
bool pumpUntil(ProtoLoopTaskThread& loop, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        auto next = loop.runDue();
        // Checked again before sleeping, as the run just made may have met the condition.
        if (done()) break;
        // With nothing scheduled there is no wait to follow, so the condition is looked at again
        // after 10 ms.
        std::this_thread::sleep_for(next.value_or(10ms));
    }
    return true;
}

TEST(ProtoLoopTaskThread, NothingScheduledMeansNoWakeUp) {
    ProtoLoopTaskThread loop;
    EXPECT_FALSE(loop.runDue().has_value());
    EXPECT_FALSE(loop.timeUntilNext().has_value());
}

TEST(ProtoLoopTaskThread, ATaskDueLaterDoesNotRunAndTellsWhenItIsDue) {
    std::vector<std::string> log;
    Task task("hour", log);
    ProtoLoopTaskThread loop;
    loop.post(&task, 3'600'000);
    auto next = loop.runDue();
    ASSERT_TRUE(next.has_value());
    EXPECT_LE(*next, 3'600'000ms);
    // The lower bound leaves ten minutes between post and runDue, so a slow host does not fail the
    // test.
    EXPECT_GT(*next, 3'000'000ms);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(loop.isScheduled(&task));
    loop.remove(&task);
    EXPECT_FALSE(loop.runDue().has_value());
}

TEST(ProtoLoopTaskThread, DueTasksRunInOrderOfDueTimeThenOfPosting) {
    std::vector<std::string> log;
    Task a("a", log), b("b", log), c("c", log), later("later", log);
    ProtoLoopTaskThread loop;
    // Posted first but due last, which shows that due time comes before posting order.
    loop.post(&later, 3'600'000);
    loop.post(&a);
    loop.post(&b);
    loop.post(&c, 0);
    loop.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(loop.scheduledCount(), 1u);  // one-shots and non-repeating tasks are gone
    EXPECT_TRUE(loop.isScheduled(&later));
}

TEST(ProtoLoopTaskThread, ARepeatingTaskRunsEveryPeriodUntilRemoved) {
    std::vector<std::string> log;
    Task tick("tick", log, true);
    ProtoLoopTaskThread loop;
    loop.post(&tick, 5);
    // Waiting for exactly three entries relies on tick running at most once per runDue; two runs
    // in one call could jump from 2 to 4 and miss the condition.
    ASSERT_TRUE(pumpUntil(loop, [&] { return log.size() == 3; }));
    EXPECT_TRUE(loop.isScheduled(&tick));
    loop.remove(&tick);
    EXPECT_FALSE(loop.runDue().has_value());
    EXPECT_EQ(log.size(), 3u);
}

// A task that posts itself with no delay would keep runDue from ever returning if new posts joined
// the same call. The new post waits instead, and the returned wait of 0 ms tells the host to call
// again at once.
TEST(ProtoLoopTaskThread, ATaskPostedFromRunRunsInALaterCall) {
    std::vector<std::string> log;
    Task again("again", log);
    ProtoLoopTaskThread loop;
    again.onRun = [&] { loop.post(&again, 0); };  // due at once, again and again
    loop.post(&again);
    auto next = loop.runDue();
    EXPECT_EQ(log.size(), 1u);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, 0ms);
    loop.runDue();
    EXPECT_EQ(log.size(), 2u);
}

// The task repeats with period 0, so a removal that was undone by the rescheduling would show up
// in the next runDue.
TEST(ProtoLoopTaskThread, ATaskThatRemovesItselfDoesNotRunAgain) {
    std::vector<std::string> log;
    Task once("once", log, true);
    ProtoLoopTaskThread loop;
    once.onRun = [&] { loop.remove(&once); };
    loop.post(&once, 0);
    ASSERT_TRUE(pumpUntil(loop, [&] { return !log.empty(); }));
    EXPECT_FALSE(loop.isScheduled(&once));
    EXPECT_FALSE(loop.runDue().has_value());
}

// The callback tells the host that a wait it already holds may be out of date. A post made during
// runDue needs no call, because the returned wait includes it. The last step shows that clear
// reports even when the schedule is already empty.
TEST(ProtoLoopTaskThread, TheScheduleChangedCallbackHearsOfPostsOutsideRunDue) {
    std::vector<std::string> log;
    Task outer("outer", log), inner("inner", log);
    ProtoLoopTaskThread loop;
    int changes = 0;
    loop.setScheduleChanged([&] { ++changes; });
    outer.onRun = [&] { loop.post(&inner, 60'000); };
    loop.post(&outer);
    EXPECT_EQ(changes, 1);
    auto next = loop.runDue();  // the post from run() is in the result
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(next.has_value());
    EXPECT_GT(*next, 30'000ms);
    loop.remove(&inner);
    EXPECT_EQ(changes, 2);
    loop.clear();
    EXPECT_EQ(changes, 3);
}

TEST(ProtoLoopTaskThread, AnExceptionFromRunLeavesRunDueAndTheRestRunNextTime) {
    std::vector<std::string> log;
    Task bad("bad", log, true), good("good", log);
    ProtoLoopTaskThread loop;
    bad.onRun = [] { throw std::runtime_error("task failed"); };
    loop.post(&bad, 0);
    loop.post(&good);
    EXPECT_THROW(loop.runDue(), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"bad"}));
    EXPECT_TRUE(loop.isScheduled(&bad));  // rescheduled as usual
    // Removed before the second call, where it would otherwise be due and throw again.
    loop.remove(&bad);
    loop.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"bad", "good"}));
}

// After stop an empty result from runDue does not mean an empty schedule: second is still listed
// but never runs.
TEST(ProtoLoopTaskThread, StopRunsNothingMoreAndKeepsTheSchedule) {
    std::vector<std::string> log;
    Task first("first", log), second("second", log);
    ProtoLoopTaskThread loop;
    first.onRun = [&] { loop.stop(); };
    loop.post(&first);
    loop.post(&second);
    EXPECT_FALSE(loop.runDue().has_value());
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(loop.isScheduled(&second));
    EXPECT_FALSE(loop.runDue().has_value());
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
