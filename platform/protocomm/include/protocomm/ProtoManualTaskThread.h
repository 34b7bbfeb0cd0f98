#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "protocomm/Export.h"
#include "protocomm/ProtoTaskThread.h"

class ProtoManualTaskQueue;

/// \file
/// ProtoManualTaskThread, a task thread on a manual clock.

/// A task thread on a manual clock, for tests and simulations: time moves only
/// when advance() is called, and due tasks run on the caller's thread.
///
/// Due tasks run in order of due time; tasks due at the same moment run in the
/// order in which they were posted. A repeating task is rescheduled one period
/// after the time it was due, unless run() removed or re-posted it. A task
/// posted with post(task) has no period and runs once. Posting a null task
/// does nothing beyond counting the call.
///
/// While a task runs, now() is its due time and the task is still scheduled at
/// that time: remove() from inside run() cancels it, and post() replaces it.
/// A task runs at most once per moment of the clock within one advance(): a
/// task that falls due again at a moment it has already run at (a repeating
/// task posted with a period of 0, or a task that re-posts itself with no
/// delay) stays scheduled, falls due at the time the advance ends, and runs
/// in the next advance(). This keeps advance() from looping forever.
///
/// Not thread safe: the clock is driven from one thread, and every call,
/// including those that tasks make from run(), must come from that thread.
class PROTOCOMM_API ProtoManualTaskThread : public ProtoTaskThread {
public:
    /// A task thread at time 0 with no task scheduled.
    ProtoManualTaskThread();
    ~ProtoManualTaskThread() override;

    void post(IProtoTask* task, unsigned delayMs) override;
    void post(IProtoTask* task) override;
    void remove(IProtoTask* task) override;
    /// From now on advance() moves the clock but runs nothing; there is no
    /// restart. Called from run(), no further task runs in that advance().
    void stop() override;
    void clear() override;

    /// Move the clock forward by `ms` and run every task that falls due on the
    /// way, each at its own due time. Tasks posted from run() that fall due
    /// before the end of the advance run in it too. Called from inside a
    /// task's run(), advance() does nothing. The clock stops at its largest
    /// value rather than wrapping around.
    void advance(uint64_t ms);
    /// Milliseconds since construction on the manual clock.
    uint64_t now() const;

    /// True while `task` is scheduled.
    bool isScheduled(const IProtoTask* task) const;
    /// When `task` falls due on the manual clock; nothing when it is not
    /// scheduled.
    std::optional<uint64_t> dueTime(const IProtoTask* task) const;
    /// The number of tasks scheduled.
    std::size_t scheduledCount() const;
    /// Number of post() calls so far (both forms).
    std::size_t postCount() const;
    /// Number of remove() calls so far.
    std::size_t removeCount() const;

    /// One scheduled task, as scheduled() lists it.
    struct Entry {
        IProtoTask* task;  ///< the task
        uint64_t due;      ///< when it falls due on the manual clock
        unsigned period;   ///< 0 for a one-shot post
    };
    /// Scheduled tasks in the order they will run.
    std::vector<Entry> scheduled() const;

private:
    /// The running task while its schedule still stands (it was not removed,
    /// re-posted or cleared from run()), or null.
    const Entry* live() const;

    uint64_t m_now = 0;
    std::unique_ptr<ProtoManualTaskQueue> m_queue;  ///< on the clock m_now
    std::optional<Entry> m_current;                 ///< the task running, as it was scheduled
    uint64_t m_currentSeq = 0;                      ///< its posting number
    std::size_t m_posts = 0;
    std::size_t m_removes = 0;
    bool m_stopped = false;
    bool m_advancing = false;  ///< set while advance() is running tasks
};
