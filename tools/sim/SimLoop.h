#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "protocomm/ProtoManualTaskThread.h"

// The reference host's single event loop. Every call into the module runs
// from it: user-interface requests, server packets, host events and the
// module's own tasks, one at a time, in the order they fall due.
//
// Simulated time: the clock moves only by advance(), and due work runs on
// the caller's thread. Real time: startRealTime() runs a loop thread that
// keeps the clock with the wall clock and runs due work by itself; other
// threads hand work to it with call().
class SimLoop : public ProtoTaskThread {
public:
    SimLoop();
    ~SimLoop() override;
    SimLoop(const SimLoop&) = delete;
    SimLoop& operator=(const SimLoop&) = delete;

    // ---- ProtoTaskThread, for the module's tasks ----
    void post(IProtoTask* task, unsigned delayMs) override { m_thread.post(task, delayMs); }
    void post(IProtoTask* task) override { m_thread.post(task); }
    void remove(IProtoTask* task) override { m_thread.remove(task); }
    void stop() override { m_thread.stop(); }
    void clear() override { m_thread.clear(); }

    // Runs `work` after `delayMs` on the loop's clock.
    void later(uint64_t delayMs, std::function<void()> work);
    // Simulated time: moves the clock, running what falls due on the way.
    void advance(uint64_t ms);
    // Runs what is due now, including what that work schedules for now.
    void drain() { m_thread.advance(0); }
    uint64_t now() const { return m_thread.now(); }
    std::size_t scheduledCount() const { return m_thread.scheduledCount(); }

    // ---- real time ----
    void startRealTime();
    void stopRealTime();
    bool realTime() const { return m_running; }
    // Runs `work` on the loop thread and waits for it (in simulated time:
    // runs it here, then what is due).
    void call(const std::function<void()>& work);

private:
    void loop();

    ProtoManualTaskThread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_loop;
    bool m_running = false;
    bool m_stopping = false;
};
