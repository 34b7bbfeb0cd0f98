#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The workers of `logininfo-sim serve` for what takes long (the JSON
// client's execute: a decode, a table read), so that the thread of the
// sockets goes on answering the other pages. At most `workers` jobs run and
// `maxWaiting` wait; past that submit() refuses at once.
class ServeWork {
public:
    ServeWork(unsigned workers, std::size_t maxWaiting);
    // Running jobs finish; waiting ones are dropped unrun.
    ~ServeWork();
    ServeWork(const ServeWork&) = delete;
    ServeWork& operator=(const ServeWork&) = delete;

    // Any thread. False, dropping the job, when the queue is full.
    bool submit(std::function<void()> job);

private:
    void work();

    std::size_t m_workers;
    std::size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_waiting;  // guarded by m_mutex
    std::size_t m_running = 0;                    // guarded by m_mutex
    bool m_stopping = false;                      // guarded by m_mutex
    std::vector<std::thread> m_threads;
};
