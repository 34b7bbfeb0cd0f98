#include "SimLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "protocomm/IProtoTask.h"

namespace {

// A one-shot task that runs a function once. It leaves the thread's schedule
// before it runs and is freed only once the thread has stopped running
// tasks: the thread remembers which tasks ran at the current moment by
// address, and a closure posted by this one must not get its address while
// that list still names it (it would wait for the next advance).
class ClosureTask : public IProtoTask {
public:
    ClosureTask(ProtoTaskThread& thread, std::vector<std::unique_ptr<IProtoTask>>& finished, std::function<void()> work)
        : m_thread(thread), m_finished(finished), m_work(std::move(work)) {}
    void run() override {
        m_thread.remove(this);
        std::function<void()> work = std::move(m_work);
        m_finished.emplace_back(this);
        work();
    }
    void setRepeat(bool) override {}
    bool isRepeat() const override { return false; }

private:
    ProtoTaskThread& m_thread;
    std::vector<std::unique_ptr<IProtoTask>>& m_finished;
    std::function<void()> m_work;
};

// The loop whose thread this is, if any.
thread_local const SimLoop* t_loop = nullptr;

// The longest a wait of the loop is computed for, in wall milliseconds (a
// day); it is renewed when it ends.
constexpr uint64_t kLongestWaitMs = 24ull * 3600 * 1000;

}  // namespace

SimLoop::SimLoop() = default;

SimLoop::~SimLoop() {
    stopRealTime();
    // Work that never ran is dropped with its closures.
    for (const auto& entry : m_thread.scheduled()) {
        if (auto* closure = dynamic_cast<ClosureTask*>(entry.task)) {
            m_thread.remove(closure);
            delete closure;
        }
    }
}

void SimLoop::later(uint64_t delayMs, std::function<void()> work) {
    auto* task = new ClosureTask(*this, m_finished, std::move(work));
    if (delayMs == 0) {
        m_thread.post(task);
    } else {
        m_thread.post(task, static_cast<unsigned>(delayMs > UINT32_MAX ? UINT32_MAX : delayMs));
    }
}

void SimLoop::advance(uint64_t ms) { runDue(ms); }

void SimLoop::runDue(uint64_t ms) {
    ++m_depth;
    m_thread.advance(ms);
    if (--m_depth == 0) m_finished.clear();
}

void SimLoop::startRealTime() {
    if (m_running) return;
    m_running = true;
    m_stopping = false;
    m_start = std::chrono::steady_clock::now();
    m_base = m_thread.now();
    m_loop = std::thread([this] { loop(); });
}

void SimLoop::stopRealTime() {
    if (!m_running) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_loop.join();
    m_running = false;
}

bool SimLoop::onLoopThread() const { return t_loop == this; }

void SimLoop::handOver(const std::function<void()>& work) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Due now by the wall clock, after what fell due since the loop last
        // woke, and stamped with the time it was handed over.
        uint64_t clock = clockAt(std::chrono::steady_clock::now());
        later(clock > m_thread.now() ? clock - m_thread.now() : 0, [&] {
            try {
                work();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
    }
    m_wake.notify_all();
    finished.get();
}

void SimLoop::call(const std::function<void()>& work) {
    if (m_running && !onLoopThread()) {
        handOver(work);
        return;
    }
    work();
    drain();
}

void SimLoop::onLoop(const std::function<void()>& work) {
    if (m_running && !onLoopThread()) {
        handOver(work);
        return;
    }
    work();
}

bool SimLoop::await(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    if (!m_running || onLoopThread()) {
        try {
            return ready();
        } catch (...) {
            return true;
        }
    }
    Waiter waiter{&ready, false};
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiter = &waiter;
    // The loop thread checks as soon as it has the lock, then after every
    // round of work.
    m_wake.notify_all();
    m_progress.wait_for(lock, timeout, [&] { return waiter.done; });
    m_waiter = nullptr;
    return waiter.done;
}

bool SimLoop::awaitClock(uint64_t ms, std::chrono::milliseconds slack) {
    if (!m_running || onLoopThread()) return true;
    uint64_t target = 0;
    onLoop([&] {
        target = now() + std::min<uint64_t>(ms, UINT64_MAX - now());
        // Nothing else may be due by then: this wakes the loop at that time.
        later(ms, [] {});
    });
    const auto wall = std::chrono::milliseconds(std::min<uint64_t>(ms / m_speed + 1, kLongestWaitMs)) + slack;
    return await([&] { return now() >= target; }, wall);
}

uint64_t SimLoop::clockAt(std::chrono::steady_clock::time_point t) const {
    auto us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(t - m_start).count());
    return m_base + us * m_speed / 1000;
}

// The wall-clock time at which the loop's clock reaches `due`, rounded up so
// that the clock has got there on waking.
std::chrono::steady_clock::time_point SimLoop::wallAt(uint64_t due) const {
    uint64_t ms = std::min<uint64_t>(due > m_base ? due - m_base : 0, kLongestWaitMs * m_speed);
    return m_start + std::chrono::microseconds((ms * 1000 + m_speed - 1) / m_speed);
}

void SimLoop::loop() {
    t_loop = this;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        uint64_t clock = clockAt(std::chrono::steady_clock::now());
        if (clock > m_thread.now()) runDue(clock - m_thread.now());
        runDue(0);
        if (m_waiter && !m_waiter->done) {
            bool ready = true;
            try {
                ready = (*m_waiter->ready)();
            } catch (...) {
            }
            if (ready) {
                m_waiter->done = true;
                m_progress.notify_all();
            }
        }
        auto next = m_thread.scheduled();
        if (next.empty()) {
            m_wake.wait(lock);
        } else {
            m_wake.wait_until(lock, wallAt(next.front().due));
        }
    }
    t_loop = nullptr;
}
