#include "protocomm/ProtoLoopTaskThread.h"

#include "ProtoTaskQueue.h"
#include "protocomm/IProtoTask.h"

namespace {

// Rounds up, so that a loop that waits the time returned finds the task due.
std::chrono::milliseconds until(ProtoTaskQueue::time_point due, ProtoTaskQueue::time_point now) {
    if (due <= now) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(due - now);
}

}  // namespace

ProtoLoopTaskThread::ProtoLoopTaskThread() : m_queue(std::make_unique<ProtoTaskQueue>()) {}

ProtoLoopTaskThread::~ProtoLoopTaskThread() = default;

void ProtoLoopTaskThread::post(IProtoTask* task, unsigned delayMs) {
    m_queue->post(task, delayMs);
    changed();
}

void ProtoLoopTaskThread::post(IProtoTask* task) {
    m_queue->post(task);
    changed();
}

void ProtoLoopTaskThread::remove(IProtoTask* task) {
    m_queue->remove(task);
    changed();
}

void ProtoLoopTaskThread::stop() { m_stopped = true; }

void ProtoLoopTaskThread::clear() {
    m_queue->clear();
    changed();
}

std::optional<ProtoLoopTaskThread::Duration> ProtoLoopTaskThread::runDue() {
    if (m_running || m_stopped) return timeUntilNext();
    m_running = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_running};
    const uint64_t limit = m_queue->seq();
    const auto now = m_queue->now();
    while (!m_stopped) {
        auto due = m_queue->take(now, limit);
        if (!due) break;
        try {
            due->task->run();
        } catch (...) {
            m_queue->finish(*due);
            throw;
        }
        m_queue->finish(*due);
    }
    return timeUntilNext();
}

std::optional<ProtoLoopTaskThread::Duration> ProtoLoopTaskThread::timeUntilNext() const {
    if (m_stopped) return std::nullopt;
    auto next = m_queue->nextDue();
    if (!next) return std::nullopt;
    return until(*next, m_queue->now());
}

void ProtoLoopTaskThread::setScheduleChanged(std::function<void()> callback) { m_changed = std::move(callback); }

bool ProtoLoopTaskThread::isScheduled(const IProtoTask* task) const { return m_queue->isScheduled(task); }

std::size_t ProtoLoopTaskThread::scheduledCount() const { return m_queue->size(); }

void ProtoLoopTaskThread::changed() {
    if (!m_running && m_changed) m_changed();
}
