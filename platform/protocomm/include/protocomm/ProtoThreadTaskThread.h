#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "protocomm/Export.h"
#include "protocomm/ProtoTaskThread.h"

class ProtoTaskQueue;

/// \file
/// ProtoThreadTaskThread, a task thread that runs on a thread of its own.

/// A task thread that runs tasks on a thread of its own, started by the
/// constructor and joined by the destructor. Since every call into the module
/// must come from the thread that runs its tasks, the host makes those calls
/// through call() (or dispatch()), which run them on this same thread:
///
/// \code
///   ProtoThreadTaskThread tasks;
///   auto* module = tasks.call([&] { return getModule(&host); });
///   tasks.call([&] { module->onResponse(&packet); });   // waits, rethrows
/// \endcode
///
/// post(), remove(), stop() and clear() may be called from any thread. Time is
/// the steady clock; tasks due at the same moment, and functions, run in the
/// order in which they were posted; a function posted with call() or
/// dispatch() runs before any task that is due. A repeating task is
/// rescheduled one period after the time it was due (one period after it ran,
/// when the thread came so late that this time has already passed), unless
/// run() removed or re-posted it. A task posted with post(task) runs once.
///
/// An exception that leaves a task's run() goes to the error handler (by
/// default it is written to standard error); the thread goes on. An exception
/// that leaves a function given to call() is rethrown by call().
class PROTOCOMM_API ProtoThreadTaskThread : public ProtoTaskThread {
public:
    /// Starts the thread, with no task scheduled.
    ProtoThreadTaskThread();
    /// Ends the thread: a task or function running finishes, nothing else
    /// runs. Must not be called from the thread itself.
    ~ProtoThreadTaskThread() override;
    ProtoThreadTaskThread(const ProtoThreadTaskThread&) = delete;
    ProtoThreadTaskThread& operator=(const ProtoThreadTaskThread&) = delete;

    void post(IProtoTask* task, unsigned delayMs) override;
    void post(IProtoTask* task) override;
    /// Cancels the task. Called from another thread while the task runs, it
    /// waits until run() has returned; so once remove() returns the task is
    /// not running, does not run again, and may be destroyed.
    void remove(IProtoTask* task) override;
    /// No task runs from now on; there is no restart. Tasks stay scheduled,
    /// and functions given to call() and dispatch() still run.
    void stop() override;
    void clear() override;

    /// Runs `fn` on the thread and waits for it; returns what it returns and
    /// rethrows what it throws. Called on the thread itself, it runs `fn` at
    /// once.
    template <class F>
    auto call(F&& fn) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            runAndWait([&] { fn(); });
        } else {
            std::optional<R> result;
            runAndWait([&] { result.emplace(fn()); });
            return std::move(*result);
        }
    }
    /// Runs `fn` on the thread soon, without waiting. An exception from it
    /// goes to the error handler.
    void dispatch(std::function<void()> fn);

    /// True on the thread that runs the tasks.
    bool isTaskThread() const;
    /// True while `task` is scheduled.
    bool isScheduled(const IProtoTask* task) const;
    /// The number of tasks scheduled.
    std::size_t scheduledCount() const;

    /// Receives an exception that left a task's run() or a dispatched
    /// function, on the thread; an empty function restores the default.
    void setErrorHandler(std::function<void(std::exception_ptr)> handler);

private:
    void runAndWait(const std::function<void()>& fn);
    void loop();
    void fail(std::exception_ptr error);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;      ///< the thread: something changed
    std::condition_variable m_finished;  ///< remove() and call(): a run ended
    std::unique_ptr<ProtoTaskQueue> m_queue;
    std::deque<std::function<void()>> m_functions;
    std::function<void(std::exception_ptr)> m_onError;
    bool m_stopped = false;
    bool m_quit = false;
    std::atomic<std::thread::id> m_id{};  ///< set by the thread itself
    std::thread m_thread;                 ///< last: starts once everything else is built
};
