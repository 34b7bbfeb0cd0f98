/*
 * Checks a ProtoThreadTaskThread from the outside: tests post tasks and functions from their own
 * thread, and a Task adds its name to a shared Log once its work is done. Tests wait for a number
 * of log entries rather than for a fixed time, then compare the entries and the schedule. Because
 * an entry is added while run() is still going on, several tests follow with an empty call(),
 * which lets the thread finish its round with the task first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocomm/IProtoTask.h"
#include "protocomm/ProtoThreadTaskThread.h"

namespace {

using namespace std::chrono_literals;

// A generous bound: only a real hang reaches it.
constexpr auto kDeadline = 30s;

// What the tasks did, shared between the task thread and the test.
class Log {
public:
    void add(std::string what) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back(std::move(what));
        }
        m_changed.notify_all();
    }
    bool waitForSize(std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before waiting too, so entries added earlier count; false means
        // the deadline passed first.
        return m_changed.wait_for(lock, kDeadline, [&] { return m_entries.size() >= n; });
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_entries;
};

class Task : public IProtoTask {
public:
    Task(std::string name, Log& log, bool repeat = false) : m_name(std::move(name)), m_log(log), m_repeat(repeat) {}
    void run() override {
        m_inRun = true;
        // Comes before the log entry, so a test that has seen the entry can read what onRun wrote.
        // If it throws, no entry is added.
        if (onRun) onRun();
        m_log.add(m_name);
        m_inRun = false;
    }
    void setRepeat(bool repeat) override { m_repeat = repeat; }
    bool isRepeat() const override { return m_repeat; }
    bool inRun() const { return m_inRun; }
    // Set before the task is posted, since the task thread reads it without a lock.
    std::function<void()> onRun;

private:
    std::string m_name;
    Log& m_log;
    std::atomic<bool> m_repeat;
    std::atomic<bool> m_inRun{false};
};

TEST(ProtoThreadTaskThread, TasksAndCallsRunOnTheThreadOfItsOwn) {
    Log log;
    ProtoThreadTaskThread thread;
    std::thread::id taskThreadId;
    Task task("task", log);
    task.onRun = [&] { taskThreadId = std::this_thread::get_id(); };
    thread.post(&task);
    ASSERT_TRUE(log.waitForSize(1));
    const auto callThreadId = thread.call([] { return std::this_thread::get_id(); });
    EXPECT_EQ(callThreadId, taskThreadId);
    EXPECT_NE(callThreadId, std::this_thread::get_id());
    EXPECT_FALSE(thread.isTaskThread());
    EXPECT_TRUE(thread.call([&] { return thread.isTaskThread(); }));
    // call() from the thread itself runs at once instead of waiting for itself.
    EXPECT_EQ(thread.call([&] { return thread.call([] { return 7; }); }), 7);
}

TEST(ProtoThreadTaskThread, CallReturnsTheResultAndRethrowsTheException) {
    ProtoThreadTaskThread thread;
    EXPECT_EQ(thread.call([] { return std::string("answer"); }), "answer");
    try {
        // call() waits for the function, so its exception comes out here, on the test's thread,
        // with type and text kept.
        thread.call([] { throw std::runtime_error("pop_uint32: not enough data"); });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "pop_uint32: not enough data");
    }
    int value = 0;
    thread.call([&] { value = 42; });
    EXPECT_EQ(value, 42);
}

TEST(ProtoThreadTaskThread, DueTasksRunInOrderOfDueTimeThenOfPosting) {
    Log log;
    Task later("later", log), a("a", log), b("b", log), c("c", log);
    ProtoThreadTaskThread thread;
    // The thread may start any of them before the others are posted, so the
    // thread is held inside a call while they are posted.
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    thread.dispatch([&] { std::lock_guard<std::mutex> wait(gate); });
    // Posted first but due last, so it shows that the due time goes before the posting order.
    thread.post(&later, 3'600'000);
    thread.post(&a);
    // An explicit delay of 0 must rank the same as no delay: b is expected between a and c.
    thread.post(&b, 0);
    thread.post(&c);
    held.unlock();
    ASSERT_TRUE(log.waitForSize(3));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(thread.isScheduled(&later));
    EXPECT_EQ(thread.scheduledCount(), 1u);
    thread.remove(&later);
}

TEST(ProtoThreadTaskThread, ARepeatingTaskRunsUntilRemovedAndNeverAfterRemoveReturns) {
    Log log;
    ProtoThreadTaskThread thread;
    auto task = std::make_unique<Task>("tick", log, true);
    thread.post(task.get(), 1);
    ASSERT_TRUE(log.waitForSize(3));
    thread.remove(task.get());  // from another thread, maybe while it runs
    // remove() has to wait out a run in progress, or the reset below would free a task still in
    // use.
    EXPECT_FALSE(task->inRun());
    EXPECT_FALSE(thread.isScheduled(task.get()));
    const auto runs = log.entries().size();
    task.reset();  // freed at once: the thread must not touch it again
    thread.call([] {});
    EXPECT_EQ(log.entries().size(), runs);
}

TEST(ProtoThreadTaskThread, ATaskRemovingOrRepostingItselfFromRun) {
    Log log;
    ProtoThreadTaskThread thread;
    Task once("once", log, true), twice("twice", log, true);
    int twiceRuns = 0;
    // Both tasks repeat, so once would come round again if the removal from inside its own run did
    // not hold.
    once.onRun = [&] { thread.remove(&once); };
    twice.onRun = [&] {
        // Run 1 makes twiceRuns 1 and posts again, run 2 makes it 2 and removes; with the single
        // run of once that makes the three entries waited for.
        if (++twiceRuns == 2)
            thread.remove(&twice);
        else
            thread.post(&twice, 0);
    };
    thread.post(&once, 0);
    thread.post(&twice, 3'600'000);  // re-posted below, which replaces this
    thread.post(&twice, 0);
    ASSERT_TRUE(log.waitForSize(3));
    thread.call([] {});
    auto entries = log.entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "once"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "twice"), 2);
    EXPECT_EQ(thread.scheduledCount(), 0u);
}

TEST(ProtoThreadTaskThread, AnExceptionFromATaskGoesToTheErrorHandlerAndTheThreadGoesOn) {
    Log log;
    ProtoThreadTaskThread thread;
    thread.setErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            log.add(std::string("error: ") + e.what());
        }
    });
    Task bad("bad", log), good("good", log);
    // Throws before the name is logged, so bad leaves only the handler's entry.
    bad.onRun = [] { throw std::runtime_error("task failed"); };
    thread.post(&bad);
    thread.post(&good);
    ASSERT_TRUE(log.waitForSize(2));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"error: task failed", "good"}));
    // Nobody waits for a dispatched function, so its exception goes to the handler instead of to a
    // caller as with call().
    thread.dispatch([] { throw std::runtime_error("function failed"); });
    ASSERT_TRUE(log.waitForSize(3));
    EXPECT_EQ(log.entries().back(), "error: function failed");
    EXPECT_EQ(thread.call([] { return 1; }), 1);
}

TEST(ProtoThreadTaskThread, StopRunsNoMoreTasksButCallsStillRun) {
    Log log;
    ProtoThreadTaskThread thread;
    Task first("first", log), second("second", log);
    first.onRun = [&] {
        thread.stop();
        // Posted after stop() from the same run: it is accepted and stays scheduled, but must not
        // start.
        thread.post(&second);
    };
    thread.post(&first);
    ASSERT_TRUE(log.waitForSize(1));
    thread.call([] {});  // the loop has come round after first
    thread.dispatch([&] { log.add("dispatched"); });
    ASSERT_TRUE(log.waitForSize(2));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"first", "dispatched"}));
    EXPECT_TRUE(thread.isScheduled(&second));
}

TEST(ProtoThreadTaskThread, PostAndRemoveFromManyThreadsAtOnce) {
    Log log;
    ProtoThreadTaskThread thread;
    std::vector<std::unique_ptr<Task>> tasks;
    for (int i = 0; i < 8; ++i) tasks.push_back(std::make_unique<Task>("t", log, true));
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([&, i] {
            for (int round = 0; round < 200; ++round) {
                // Poster i starts at task 2i and moves on by one each round, so the threads keep
                // meeting on the same eight tasks: i = 3 in round 5 gives (6 + 5) % 8 = 3.
                auto* t = tasks[static_cast<std::size_t>((i * 2 + round) % 8)].get();
                thread.post(t, static_cast<unsigned>(round % 2));
                if (round % 3 == 0) thread.remove(t);
            }
        });
    }
    for (auto& p : posters) p.join();
    // Only after the joins: a poster still running could schedule a task again after its removal.
    for (auto& t : tasks) thread.remove(t.get());
    for (auto& t : tasks) EXPECT_FALSE(t->inRun());
    EXPECT_EQ(thread.scheduledCount(), 0u);
    tasks.clear();
    EXPECT_EQ(thread.call([] { return 3; }), 3);
}

}  // namespace
