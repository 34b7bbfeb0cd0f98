#include "ProtoTaskQueue.h"

#include <algorithm>

#include "protocomm/IProtoTask.h"

template <class Clock>
void BasicProtoTaskQueue<Clock>::post(IProtoTask* task, time_point due, unsigned period, bool oneShot) {
    if (task == nullptr) return;
    if (task == m_running) m_superseded = true;
    const uint64_t seq = m_seq++;
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [task](const Due& s) { return s.task == task; });
    if (it == m_slots.end())
        m_slots.push_back(Due{task, due, period, oneShot, seq});
    else
        *it = Due{task, due, period, oneShot, seq};
}

template <class Clock>
void BasicProtoTaskQueue<Clock>::remove(IProtoTask* task) {
    if (task != nullptr && task == m_running) m_superseded = true;
    std::erase_if(m_slots, [task](const Due& s) { return s.task == task; });
}

template <class Clock>
void BasicProtoTaskQueue<Clock>::clear() {
    if (m_running != nullptr) m_superseded = true;
    m_slots.clear();
}

template <class Clock>
auto BasicProtoTaskQueue<Clock>::nextDue() const -> std::optional<time_point> {
    if (m_slots.empty()) return std::nullopt;
    auto it =
        std::min_element(m_slots.begin(), m_slots.end(), [](const Due& a, const Due& b) { return a.due < b.due; });
    return it->due;
}

template <class Clock>
void BasicProtoTaskQueue<Clock>::start(const Due& due) {
    std::erase_if(m_slots, [&due](const Due& s) { return s.seq == due.seq; });
    m_running = due.task;
    m_superseded = false;
}

template <class Clock>
void BasicProtoTaskQueue<Clock>::finish(const Due& ran) {
    const bool superseded = m_superseded;
    m_running = nullptr;
    m_superseded = false;
    if (superseded || ran.oneShot || !ran.task->isRepeat()) return;
    const time_point now = m_clock.now();
    auto next = Clock::after(ran.due, ran.period);
    // After a stall the task is not run again and again to catch up.
    if (next < now) next = Clock::after(now, ran.period);
    post(ran.task, next, ran.period, false);
}

template <class Clock>
void BasicProtoTaskQueue<Clock>::abandon(const Due& ran) {
    const bool superseded = m_superseded;
    m_running = nullptr;
    m_superseded = false;
    if (!superseded) m_slots.push_back(ran);
}

template <class Clock>
void BasicProtoTaskQueue<Clock>::retime(uint64_t seq, time_point due) {
    for (Due& s : m_slots)
        if (s.seq == seq) s.due = due;
}

template <class Clock>
bool BasicProtoTaskQueue<Clock>::isScheduled(const IProtoTask* task) const {
    return std::any_of(m_slots.begin(), m_slots.end(), [task](const Due& s) { return s.task == task; });
}

template <class Clock>
auto BasicProtoTaskQueue<Clock>::dueTime(const IProtoTask* task) const -> std::optional<time_point> {
    for (const Due& s : m_slots)
        if (s.task == task) return s.due;
    return std::nullopt;
}

template <class Clock>
auto BasicProtoTaskQueue<Clock>::schedules() const -> std::vector<Due> {
    return m_slots;
}

template class BasicProtoTaskQueue<ProtoSteadyClock>;
template class BasicProtoTaskQueue<ProtoManualClock>;
