#include "SimLoop.h"

#include <chrono>
#include <future>

#include "protocomm/IProtoTask.h"

namespace {

// A one-shot task that runs a function and then deletes itself. It leaves
// the thread's schedule before it goes, so the thread never touches it again.
class ClosureTask : public IProtoTask {
public:
    ClosureTask(ProtoTaskThread& thread, std::function<void()> work) : m_thread(thread), m_work(std::move(work)) {}
    void run() override {
        m_thread.remove(this);
        std::function<void()> work = std::move(m_work);
        delete this;
        work();
    }
    void setRepeat(bool) override {}
    bool isRepeat() const override { return false; }

private:
    ProtoTaskThread& m_thread;
    std::function<void()> m_work;
};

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
    auto* task = new ClosureTask(*this, std::move(work));
    if (delayMs == 0) {
        m_thread.post(task);
    } else {
        m_thread.post(task, static_cast<unsigned>(delayMs > UINT32_MAX ? UINT32_MAX : delayMs));
    }
}

void SimLoop::advance(uint64_t ms) { m_thread.advance(ms); }

void SimLoop::startRealTime() {
    if (m_running) return;
    m_running = true;
    m_stopping = false;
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

void SimLoop::call(const std::function<void()>& work) {
    if (!m_running) {
        work();
        drain();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        later(0, [&] {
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

void SimLoop::loop() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now() - std::chrono::milliseconds(m_thread.now());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        auto elapsed = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (elapsed > m_thread.now()) m_thread.advance(elapsed - m_thread.now());
        m_thread.advance(0);
        auto next = m_thread.scheduled();
        if (next.empty()) {
            m_wake.wait(lock);
        } else {
            m_wake.wait_until(lock, start + std::chrono::milliseconds(next.front().due));
        }
    }
}
