#include "ServeWork.h"

ServeWork::ServeWork(unsigned workers, std::size_t maxWaiting) : m_workers(workers), m_maxWaiting(maxWaiting) {
    m_threads.reserve(workers);
    try {
        for (unsigned i = 0; i < workers; ++i) m_threads.emplace_back([this] { work(); });
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        for (auto& t : m_threads) t.join();
        throw;
    }
}

ServeWork::~ServeWork() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_waiting);
    }
    m_ready.notify_all();
    // What the dropped jobs hold is released outside the lock, before the
    // running ones are waited for.
    dropped.clear();
    for (auto& t : m_threads) t.join();
}

bool ServeWork::submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Room for the jobs that run and the ones that wait.
        if (m_stopping || m_running + m_waiting.size() >= m_workers + m_maxWaiting) return false;
        m_waiting.push_back(std::move(job));
    }
    m_ready.notify_one();
    return true;
}

void ServeWork::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping) return;
        std::function<void()> job = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_running;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job answers its own failures; one that throws still frees
            // its worker.
        }
        job = nullptr;
        lock.lock();
        --m_running;
    }
}
