// The workers of logininfo-sim serve: at most N jobs run and M wait; one
// more is refused at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ServeWork.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// Jobs that wait until they are let go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned running = 0;
    unsigned finished = 0;
    bool open = false;

    void job() {
        std::unique_lock<std::mutex> lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        ++finished;
        changed.notify_all();
    }
    // Waits for `n` jobs to be running (or finished); false past the deadline.
    bool waitRunning(unsigned n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kDeadline, [&] { return running >= n; });
    }
    bool waitFinished(unsigned n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kDeadline, [&] { return finished >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

}  // namespace

TEST(ServeWork, RunsUpToItsWorkersQueuesUpToItsLimitAndRefusesOneMore) {
    for (const auto& [workers, waiting] : {std::pair{1u, std::size_t{0}}, std::pair{2u, std::size_t{3}}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(waiting) + " waiting");
        Gate gate;
        {
            ServeWork work(workers, waiting);
            for (unsigned i = 0; i < workers; ++i) ASSERT_TRUE(work.submit([&] { gate.job(); }));
            ASSERT_TRUE(gate.waitRunning(workers)) << "the jobs did not start within the deadline";
            for (std::size_t i = 0; i < waiting; ++i) EXPECT_TRUE(work.submit([&] { gate.job(); }));
            EXPECT_FALSE(work.submit([&] { gate.job(); })) << "one job past the queue was taken";
            gate.release();
            ASSERT_TRUE(gate.waitFinished(workers + static_cast<unsigned>(waiting)))
                << "the queued jobs did not finish within the deadline";
            // Room again, once the workers are done with them.
            const auto until = std::chrono::steady_clock::now() + kDeadline;
            bool taken = false;
            while (!(taken = work.submit([&] { gate.job(); })) && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            ASSERT_TRUE(taken) << "no room again within the deadline";
            ASSERT_TRUE(gate.waitFinished(workers + static_cast<unsigned>(waiting) + 1));
        }
        EXPECT_EQ(gate.finished, workers + waiting + 1);
    }
}

// Destroyed with jobs waiting: the waiting ones are dropped unrun (what they
// hold released at once), the running ones finish, and nothing hangs.
TEST(ServeWork, StoppingDropsWaitingJobsAndFinishesRunningOnes) {
    Gate gate;
    auto held = std::make_shared<int>(7);
    std::atomic<bool> waitingRan{false};
    auto work = std::make_unique<ServeWork>(1, 4);
    ASSERT_TRUE(work->submit([&] { gate.job(); }));
    ASSERT_TRUE(gate.waitRunning(1)) << "the job did not start within the deadline";
    ASSERT_TRUE(work->submit([&waitingRan, held] { waitingRan = true; }));
    EXPECT_EQ(held.use_count(), 2);
    // The running job is let go once the waiting one has been dropped: the
    // destructor must drop it before it waits for the worker.
    std::atomic<bool> dropped{false};
    std::thread opener([&] {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (held.use_count() != 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        dropped = held.use_count() == 1;
        gate.release();
    });
    work.reset();
    opener.join();
    EXPECT_TRUE(dropped.load()) << "the waiting job was not dropped within the deadline";
    EXPECT_FALSE(waitingRan.load());
    EXPECT_EQ(gate.finished, 1u);
}
