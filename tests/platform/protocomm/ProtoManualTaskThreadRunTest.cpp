// What the manual task thread shows of its schedule while a task runs (the
// running task is still scheduled at its due time until run() removes,
// re-posts or clears it), and what a run that throws leaves behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "protocomm/IProtoTask.h"
#include "protocomm/ProtoManualTaskThread.h"

namespace {

class Task : public IProtoTask {
public:
    explicit Task(bool repeat) : m_repeat(repeat) {}
    void run() override {
        ++runs;
        if (onRun) onRun();
    }
    void setRepeat(bool repeat) override { m_repeat = repeat; }
    bool isRepeat() const override { return m_repeat; }

    std::function<void()> onRun;
    int runs = 0;

private:
    bool m_repeat;
};

// The schedule as seen from inside run(), after the case's own calls.
struct Seen {
    bool scheduled = false;
    std::optional<uint64_t> due;
    std::size_t count = 0;
    std::vector<uint64_t> dues;  // of scheduled(), in run order
};

TEST(ProtoManualTaskThreadRun, TheScheduleSeenFromInsideRun) {
    struct Case {
        const char* label;
        std::function<void(ProtoManualTaskThread&, Task&)> inRun;
        Seen expected;
        std::optional<uint64_t> dueAfter;  // of the running task, after the advance
    };
    // `self` is due at 10, repeating every 10; `other` is due at 30.
    const std::vector<Case> cases = {
        {"nothing done", [](ProtoManualTaskThread&, Task&) {}, {true, 10, 2, {10, 30}}, 20},
        {"removed",
         [](ProtoManualTaskThread& t, Task& self) { t.remove(&self); },
         {false, std::nullopt, 1, {30}},
         std::nullopt},
        {"re-posted", [](ProtoManualTaskThread& t, Task& self) { t.post(&self, 5); }, {true, 15, 2, {15, 30}}, 15},
        {"cleared", [](ProtoManualTaskThread& t, Task&) { t.clear(); }, {false, std::nullopt, 0, {}}, std::nullopt},
        {"cleared and re-posted",
         [](ProtoManualTaskThread& t, Task& self) {
             t.clear();
             t.post(&self);
         },
         {true, 10, 1, {10}},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProtoManualTaskThread thread;
        Task self(true);
        Task other(false);
        Seen seen;
        self.onRun = [&] {
            if (self.runs > 1) return;
            c.inRun(thread, self);
            seen.scheduled = thread.isScheduled(&self);
            seen.due = thread.dueTime(&self);
            seen.count = thread.scheduledCount();
            for (const auto& e : thread.scheduled()) seen.dues.push_back(e.due);
        };
        thread.post(&self, 10);
        thread.post(&other, 30);
        thread.advance(10);
        EXPECT_EQ(self.runs, 1);
        EXPECT_EQ(seen.scheduled, c.expected.scheduled);
        EXPECT_EQ(seen.due, c.expected.due);
        EXPECT_EQ(seen.count, c.expected.count);
        EXPECT_EQ(seen.dues, c.expected.dues);
        EXPECT_EQ(thread.dueTime(&self), c.dueAfter);
    }
}

TEST(ProtoManualTaskThreadRun, ARunThatThrowsLeavesTheTaskScheduledAsItWas) {
    ProtoManualTaskThread thread;
    Task self(false);
    Task other(false);
    self.onRun = [&] {
        if (self.runs == 1) throw std::runtime_error("from run");
    };
    thread.post(&other, 20);
    thread.post(&self, 20);
    EXPECT_THROW(thread.advance(30), std::runtime_error);
    EXPECT_EQ(other.runs, 1);
    EXPECT_EQ(thread.now(), 20u);
    EXPECT_EQ(thread.dueTime(&self), std::optional<uint64_t>(20));
    EXPECT_EQ(thread.scheduledCount(), 1u);
    // The next advance runs it again, at the time it was due.
    thread.advance(0);
    EXPECT_EQ(self.runs, 2);
    EXPECT_FALSE(thread.isScheduled(&self));
    EXPECT_EQ(thread.now(), 20u);
}

}  // namespace
