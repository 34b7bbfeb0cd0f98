#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "protocomm/Export.h"
#include "protocomm/ProtoTaskThread.h"

class ProtoTaskQueue;

/// \file
/// ProtoLoopTaskThread, a task thread pumped by the host's own event loop.

/// A task thread for a host that has an event loop of its own (a GUI loop, a
/// poll or epoll loop): the loop pumps it. The loop's thread is the task
/// thread, so it is also the thread that makes every call into the module.
///
/// \code
///   for (;;) {
///       auto next = tasks.runDue();               // run what is due now
///       waitForEvents(next.value_or(forever));    // ... or until the next task
///       handleEvents();                           // calls into the module
///   }
/// \endcode
///
/// Time is the steady clock. Tasks due at the same moment run in the order in
/// which they were posted. A repeating task is rescheduled one period after
/// the time it was due (one period after it ran, when the loop came so late
/// that this time has already passed), unless run() removed or re-posted it.
/// A task posted with post(task) runs once.
///
/// Not thread safe: every call, including those that tasks make from run(),
/// comes from the loop's thread. A call into the module may post a task; the
/// loop learns of it from the next runDue() or timeUntilNext(), or at once
/// through the schedule-changed callback.
class PROTOCOMM_API ProtoLoopTaskThread : public ProtoTaskThread {
public:
    using Duration = std::chrono::milliseconds;  ///< the unit of runDue() and timeUntilNext()

    /// A task thread with no task scheduled.
    ProtoLoopTaskThread();
    ~ProtoLoopTaskThread() override;
    ProtoLoopTaskThread(const ProtoLoopTaskThread&) = delete;
    ProtoLoopTaskThread& operator=(const ProtoLoopTaskThread&) = delete;

    void post(IProtoTask* task, unsigned delayMs) override;
    void post(IProtoTask* task) override;
    void remove(IProtoTask* task) override;
    /// From now on runDue() runs nothing; there is no restart. Tasks stay
    /// scheduled.
    void stop() override;
    void clear() override;

    /// Runs every task that is due now, each once, in order of due time. A
    /// task posted (or rescheduled) from run() runs in a later call even when
    /// it is already due. Returns how long until the next task is due: zero
    /// when one is due already, nothing when no task is scheduled or after
    /// stop(). Called from inside a task's run(), it runs nothing. An exception
    /// from run() leaves runDue() after the task was rescheduled as usual; the
    /// tasks after it run in the next call.
    std::optional<Duration> runDue();
    /// How long until the next task is due (zero when one is due already),
    /// without running anything; nothing when no task is scheduled or after
    /// stop().
    std::optional<Duration> timeUntilNext() const;

    /// Called, on the loop's thread, whenever a post(), remove() or clear()
    /// outside runDue() may have changed the next due time, so that the loop
    /// re-arms its timer; runDue()'s own result covers changes made by tasks.
    void setScheduleChanged(std::function<void()> callback);

    /// True while `task` is scheduled.
    bool isScheduled(const IProtoTask* task) const;
    /// The number of tasks scheduled.
    std::size_t scheduledCount() const;

private:
    void changed();

    std::unique_ptr<ProtoTaskQueue> m_queue;
    std::function<void()> m_changed;
    bool m_stopped = false;
    bool m_running = false;
};
