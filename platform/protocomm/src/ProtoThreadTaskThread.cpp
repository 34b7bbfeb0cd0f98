#include "protocomm/ProtoThreadTaskThread.h"

#include <cstdio>
#include <optional>

#include "ProtoTaskQueue.h"
#include "protocomm/IProtoTask.h"

namespace {

void writeError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ProtoThreadTaskThread: a task threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "ProtoThreadTaskThread: a task threw\n");
    }
}

}  // namespace

ProtoThreadTaskThread::ProtoThreadTaskThread()
    : m_queue(std::make_unique<ProtoTaskQueue>()), m_thread([this] { loop(); }) {}

// Waits for the work in progress to end; functions still queued are not run. It must not be called
// on the task thread, which cannot join itself.
ProtoThreadTaskThread::~ProtoThreadTaskThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so that loop() cannot miss the signal between testing the flag and
        // starting to wait.
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ProtoThreadTaskThread::post(IProtoTask* task, unsigned delayMs) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue->post(task, delayMs);
    }
    m_wake.notify_all();
}

void ProtoThreadTaskThread::post(IProtoTask* task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue->post(task);
    }
    m_wake.notify_all();
}

void ProtoThreadTaskThread::remove(IProtoTask* task) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue->remove(task);
    // On the task thread the wait below could be for the caller's own run, which would never end.
    if (task == nullptr || isTaskThread()) return;
    // Once this returns, the run has ended and the caller may destroy the task if nobody posts it
    // again. The caller must not hold a lock that the run needs.
    m_finished.wait(lock, [&] { return m_queue->running() != task; });
}

void ProtoThreadTaskThread::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
}

void ProtoThreadTaskThread::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Needs no signal: a loop waiting for an old due time wakes, finds nothing and waits again.
    m_queue->clear();
}

void ProtoThreadTaskThread::dispatch(std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_functions.push_back(std::move(fn));
    }
    m_wake.notify_all();
}

void ProtoThreadTaskThread::runAndWait(const std::function<void()>& fn) {
    // Queued from the task thread, the function would wait for the very thread that has to run it.
    if (isTaskThread()) {
        fn();
        return;
    }
    bool done = false;
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Captures locals by reference, which holds because this call does not return before done
        // is set.
        m_functions.push_back([&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> inner(m_mutex);
            done = true;
        });
    }
    m_wake.notify_all();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&] { return done; });
    }
    if (error) std::rethrow_exception(error);
}

bool ProtoThreadTaskThread::isTaskThread() const { return std::this_thread::get_id() == m_id.load(); }

bool ProtoThreadTaskThread::isScheduled(const IProtoTask* task) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue->isScheduled(task);
}

std::size_t ProtoThreadTaskThread::scheduledCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue->size();
}

void ProtoThreadTaskThread::setErrorHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onError = std::move(handler);
}

void ProtoThreadTaskThread::fail(std::exception_ptr error) {
    // Works on a copy, so the handler runs without the lock and may call this object. It must not
    // throw: an exception leaving loop() terminates the process.
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_onError;
    }
    if (handler)
        handler(error);
    else
        writeError(error);
}

void ProtoThreadTaskThread::loop() {
    m_id.store(std::this_thread::get_id());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (!m_functions.empty()) {
            auto fn = std::move(m_functions.front());
            m_functions.pop_front();
            lock.unlock();
            try {
                fn();
            } catch (...) {
                fail(std::current_exception());
            }
            lock.lock();
            m_finished.notify_all();
            continue;
        }
        const auto now = m_queue->now();
        std::optional<ProtoTaskQueue::Due> due;
        if (!m_stopped) due = m_queue->take(now, m_queue->seq());
        if (due) {
            lock.unlock();
            std::exception_ptr error;
            try {
                due->task->run();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_queue->finish(*due);
            m_finished.notify_all();
            if (error) {
                lock.unlock();
                fail(error);
                lock.lock();
            }
            continue;
        }
        auto next = m_stopped ? std::nullopt : m_queue->nextDue();
        if (next)
            m_wake.wait_until(lock, *next);
        else
            m_wake.wait(lock);
    }
}
