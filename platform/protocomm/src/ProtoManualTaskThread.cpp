#include "protocomm/ProtoManualTaskThread.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "protocomm/IProtoTask.h"

namespace {

// The manual clock stops at its largest value instead of wrapping around.
uint64_t addSaturating(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

template <typename T>
bool contains(const std::vector<T>& values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Clears a flag when the scope ends, also when a task's run() throws.
class FlagReset {
public:
    explicit FlagReset(bool& flag) : m_flag(flag) {}
    ~FlagReset() { m_flag = false; }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    bool& m_flag;
};

}  // namespace

ProtoManualTaskThread::ProtoManualTaskThread() = default;

ProtoManualTaskThread::~ProtoManualTaskThread() = default;

void ProtoManualTaskThread::schedule(IProtoTask* task, uint64_t due, unsigned period, bool oneShot) {
    if (task == nullptr) {
        return;
    }
    const uint64_t seq = m_seq++;
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [task](const Slot& slot) { return slot.task == task; });
    if (it == m_slots.end()) {
        m_slots.push_back(Slot{task, due, period, oneShot, seq});
    } else {
        // Re-posting replaces the schedule: a task is never scheduled twice.
        *it = Slot{task, due, period, oneShot, seq};
    }
}

void ProtoManualTaskThread::post(IProtoTask* task, unsigned delayMs) {
    ++m_posts;
    schedule(task, addSaturating(m_now, delayMs), delayMs, false);
}

void ProtoManualTaskThread::post(IProtoTask* task) {
    ++m_posts;
    schedule(task, m_now, 0, true);
}

void ProtoManualTaskThread::remove(IProtoTask* task) {
    ++m_removes;
    std::erase_if(m_slots, [task](const Slot& slot) { return slot.task == task; });
}

void ProtoManualTaskThread::stop() { m_stopped = true; }

void ProtoManualTaskThread::clear() { m_slots.clear(); }

void ProtoManualTaskThread::advance(uint64_t ms) {
    if (m_advancing) {
        return;
    }
    const uint64_t end = addSaturating(m_now, ms);
    if (m_stopped) {
        m_now = end;
        return;
    }
    m_advancing = true;
    const FlagReset resetAdvancing(m_advancing);

    // Tasks that have run at the current moment of the clock, and the
    // schedules (by sequence number) left for the next advance() because
    // their task has already run at that moment.
    std::vector<const IProtoTask*> ranNow;
    std::vector<uint64_t> deferred;

    while (!m_stopped) {
        auto next = m_slots.end();
        for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
            if (it->due > end || contains(deferred, it->seq)) {
                continue;
            }
            if (next == m_slots.end() || std::tie(it->due, it->seq) < std::tie(next->due, next->seq)) {
                next = it;
            }
        }
        if (next == m_slots.end()) {
            break;
        }
        if (next->due <= m_now && contains(ranNow, static_cast<const IProtoTask*>(next->task))) {
            deferred.push_back(next->seq);
            continue;
        }
        if (next->due > m_now) {
            m_now = next->due;
            ranNow.clear();
        }
        IProtoTask* const task = next->task;
        const uint64_t seq = next->seq;
        ranNow.push_back(task);

        task->run();

        // run() may have removed, re-posted or destroyed the task, or posted
        // others, so the schedule is looked up again by its sequence number;
        // the task is only touched while that schedule still exists.
        auto slot = std::find_if(m_slots.begin(), m_slots.end(), [seq](const Slot& s) { return s.seq == seq; });
        if (slot == m_slots.end()) {
            continue;
        }
        if (!slot->oneShot && slot->task->isRepeat()) {
            slot->due = addSaturating(slot->due, slot->period);
            slot->seq = m_seq++;
        } else {
            m_slots.erase(slot);
        }
    }
    // A schedule left for the next advance() is overdue by now; it falls due
    // at the clock's new time, so that now() during its run is its due time.
    for (Slot& slot : m_slots) {
        if (contains(deferred, slot.seq)) {
            slot.due = end;
        }
    }
    m_now = end;
}

uint64_t ProtoManualTaskThread::now() const { return m_now; }

bool ProtoManualTaskThread::isScheduled(const IProtoTask* task) const {
    return std::any_of(m_slots.begin(), m_slots.end(), [task](const Slot& slot) { return slot.task == task; });
}

std::optional<uint64_t> ProtoManualTaskThread::dueTime(const IProtoTask* task) const {
    for (const Slot& slot : m_slots) {
        if (slot.task == task) {
            return slot.due;
        }
    }
    return std::nullopt;
}

std::size_t ProtoManualTaskThread::scheduledCount() const { return m_slots.size(); }

std::size_t ProtoManualTaskThread::postCount() const { return m_posts; }

std::size_t ProtoManualTaskThread::removeCount() const { return m_removes; }

std::vector<ProtoManualTaskThread::Entry> ProtoManualTaskThread::scheduled() const {
    std::vector<Slot> order(m_slots);
    std::sort(order.begin(), order.end(),
              [](const Slot& a, const Slot& b) { return std::tie(a.due, a.seq) < std::tie(b.due, b.seq); });
    std::vector<Entry> entries;
    entries.reserve(order.size());
    for (const Slot& slot : order) {
        entries.push_back(Entry{slot.task, slot.due, slot.period});
    }
    return entries;
}
