/*
 * Holds the schedules in an unsorted vector that is searched from end to end. The caller takes a
 * task with take(), runs it and reports back with finish() before taking another, since one
 * running pointer and one superseded flag describe the current run.
 */
#include "ProtoTaskQueue.h"

#include <algorithm>

#include "protocomm/IProtoTask.h"

void ProtoTaskQueue::post(IProtoTask* task, Clock::time_point due, unsigned period, bool oneShot) {
    if (task == nullptr) return;
    if (task == m_running) m_superseded = true;
    // A re-posted task gets a new number too, so it moves behind others due at the same time.
    const uint64_t seq = m_seq++;
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [task](const Slot& s) { return s.task == task; });
    if (it == m_slots.end())
        m_slots.push_back(Slot{task, due, period, oneShot, seq});
    else
        *it = Slot{task, due, period, oneShot, seq};
}

void ProtoTaskQueue::remove(IProtoTask* task) {
    if (task != nullptr && task == m_running) m_superseded = true;
    std::erase_if(m_slots, [task](const Slot& s) { return s.task == task; });
}

void ProtoTaskQueue::clear() {
    if (m_running != nullptr) m_superseded = true;
    m_slots.clear();
}

std::optional<ProtoTaskQueue::Clock::time_point> ProtoTaskQueue::nextDue() const {
    if (m_slots.empty()) return std::nullopt;
    auto it =
        std::min_element(m_slots.begin(), m_slots.end(), [](const Slot& a, const Slot& b) { return a.due < b.due; });
    return it->due;
}

std::optional<ProtoTaskQueue::Due> ProtoTaskQueue::take(Clock::time_point now, uint64_t seqLimit) {
    auto best = m_slots.end();
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if (it->due > now || it->seq >= seqLimit) continue;
        if (best == m_slots.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)) best = it;
    }
    if (best == m_slots.end()) return std::nullopt;
    Due due{best->task, best->due, best->period, best->oneShot};
    m_slots.erase(best);
    m_running = due.task;
    m_superseded = false;
    return due;
}

void ProtoTaskQueue::finish(const Due& ran, Clock::time_point now) {
    const bool superseded = m_superseded;
    // Cleared before the post() below, which would otherwise mark the task as superseded again.
    m_running = nullptr;
    m_superseded = false;
    // The superseded test comes first: a task removed during its run may be destroyed already, and
    // then isRepeat() must not be called on it.
    if (superseded || ran.oneShot || !ran.task->isRepeat()) return;
    const auto period = std::chrono::milliseconds(ran.period);
    // With period 100, due 1000 and a run ending at 1050, the next is 1100; ending at 1350, it is
    // 1450.
    auto next = ran.due + period;
    // After a stall the task is not run again and again to catch up.
    if (next < now) next = now + period;
    post(ran.task, next, ran.period, false);
}

bool ProtoTaskQueue::isScheduled(const IProtoTask* task) const {
    return std::any_of(m_slots.begin(), m_slots.end(), [task](const Slot& s) { return s.task == task; });
}
