#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "protocomm/ProtoManualTaskThread.h"

// The reference host's single event loop. Every call into the module runs
// from it: user-interface requests, server packets, host events and the
// module's own tasks, one at a time, in the order they fall due.
//
// Simulated time: the clock moves only by advance(), and due work runs on
// the caller's thread. Real time: startRealTime() runs a loop thread that
// keeps the clock with the wall clock (scaled by the speed) and runs due
// work by itself. From then on the loop thread is the only one that touches
// the host, the module, the emulator, the transcript and the clock: other
// threads hand work to it with call() or onLoop() and wait for it, or wait
// with await() for a condition that the loop thread checks.
class SimLoop : public ProtoTaskThread {
public:
    SimLoop();
    ~SimLoop() override;
    SimLoop(const SimLoop&) = delete;
    SimLoop& operator=(const SimLoop&) = delete;

    // ---- ProtoTaskThread, for the module's tasks (on the loop only) ----
    void post(IProtoTask* task, unsigned delayMs) override { m_thread.post(task, delayMs); }
    void post(IProtoTask* task) override { m_thread.post(task); }
    void remove(IProtoTask* task) override { m_thread.remove(task); }
    void stop() override { m_thread.stop(); }
    void clear() override { m_thread.clear(); }

    // Runs `work` after `delayMs` on the loop's clock (on the loop only).
    void later(uint64_t delayMs, std::function<void()> work);
    // Simulated time: moves the clock, running what falls due on the way.
    void advance(uint64_t ms);
    // Runs what is due now, including what that work schedules for now.
    void drain() { runDue(0); }
    // The clock (on the loop only).
    uint64_t now() const { return m_thread.now(); }
    std::size_t scheduledCount() const { return m_thread.scheduledCount(); }

    // ---- real time ----
    // How many times as fast as the wall clock the loop's clock runs in
    // real time (1 by default); set before startRealTime().
    void setSpeed(unsigned speed) { m_speed = speed == 0 ? 1 : speed; }
    unsigned speed() const { return m_speed; }
    void startRealTime();
    void stopRealTime();
    bool realTime() const { return m_running; }

    // A step into the module: runs `work` on the loop thread and waits for
    // it; the loop then runs what is due. In simulated time, and on the loop
    // thread itself, runs it here and then what is due. An exception that
    // leaves `work` is thrown here.
    void call(const std::function<void()>& work);
    // Runs `work` on the loop and waits for it, as call() does, but runs
    // nothing else in simulated time: for reading and writing the host's
    // state between steps without moving anything on.
    void onLoop(const std::function<void()>& work);
    // Real time: waits until `ready` holds, checking it on the loop thread
    // now and again after every round of work the loop runs, for at most
    // `timeout` of wall time; returns whether it held. In simulated time,
    // and on the loop thread, checks it once. An exception from `ready`
    // ends the wait as if it held.
    bool await(const std::function<bool()>& ready, std::chrono::milliseconds timeout);
    // Real time: waits until the loop's clock has moved `ms` on from now,
    // for at most the wall time that takes plus `slack`; returns whether it
    // did. In simulated time returns true at once (use advance()).
    bool awaitClock(uint64_t ms, std::chrono::milliseconds slack);

private:
    struct Waiter {
        const std::function<bool()>* ready;
        bool done;
    };
    void loop();
    // Runs what falls due in the next `ms`; closures that ran are freed when
    // the outermost run ends.
    void runDue(uint64_t ms);
    // Posts `work` to the loop thread and waits until it has run.
    void handOver(const std::function<void()>& work);
    bool onLoopThread() const;
    // Real time: the loop's clock at a wall-clock time, and back.
    uint64_t clockAt(std::chrono::steady_clock::time_point t) const;
    std::chrono::steady_clock::time_point wallAt(uint64_t due) const;

    ProtoManualTaskThread m_thread;
    std::vector<std::unique_ptr<IProtoTask>> m_finished;  // closures that ran, freed after the run
    int m_depth = 0;
    std::mutex m_mutex;                  // held by the loop thread while it runs work
    std::condition_variable m_wake;      // the loop thread waits on it
    std::condition_variable m_progress;  // await() waits on it
    Waiter* m_waiter = nullptr;
    std::thread m_loop;
    unsigned m_speed = 1;
    // Real time: the wall-clock time and the loop's clock at the start.
    std::chrono::steady_clock::time_point m_start;
    uint64_t m_base = 0;
    bool m_running = false;
    bool m_stopping = false;
};
