#include "protocomm/ProtoManualTaskThread.h"

#include <algorithm>
#include <tuple>

#include "ProtoTaskQueue.h"
#include "protocomm/IProtoTask.h"

namespace {

using Due = ProtoManualTaskQueue::Due;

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

// One run of a task taken from the queue. When run() throws, the schedule
// goes back as it was (unless run() removed or re-posted the task), so that
// the task is still scheduled at its due time.
class Run {
public:
    Run(ProtoManualTaskQueue& queue, const Due& due, std::optional<ProtoManualTaskThread::Entry>& current,
        uint64_t& currentSeq)
        : m_queue(queue), m_due(due), m_current(current) {
        m_queue.start(m_due);
        m_current = ProtoManualTaskThread::Entry{due.task, due.due, due.period};
        currentSeq = due.seq;
    }
    ~Run() {
        m_current.reset();
        if (!m_finished) m_queue.abandon(m_due);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void finish() {
        m_current.reset();
        m_finished = true;
        m_queue.finish(m_due);
    }

private:
    ProtoManualTaskQueue& m_queue;
    const Due m_due;
    std::optional<ProtoManualTaskThread::Entry>& m_current;
    bool m_finished = false;
};

}  // namespace

ProtoManualTaskThread::ProtoManualTaskThread() : m_queue(std::make_unique<ProtoManualTaskQueue>(&m_now)) {}

ProtoManualTaskThread::~ProtoManualTaskThread() = default;

void ProtoManualTaskThread::post(IProtoTask* task, unsigned delayMs) {
    ++m_posts;
    m_queue->post(task, delayMs);
}

void ProtoManualTaskThread::post(IProtoTask* task) {
    ++m_posts;
    m_queue->post(task);
}

void ProtoManualTaskThread::remove(IProtoTask* task) {
    ++m_removes;
    m_queue->remove(task);
}

void ProtoManualTaskThread::stop() { m_stopped = true; }

void ProtoManualTaskThread::clear() { m_queue->clear(); }

void ProtoManualTaskThread::advance(uint64_t ms) {
    if (m_advancing) {
        return;
    }
    const uint64_t end = ProtoManualClock::after(m_now, ms);
    if (m_stopped) {
        m_now = end;
        return;
    }
    m_advancing = true;
    const FlagReset resetAdvancing(m_advancing);

    // Tasks that have run at the current moment of the clock, and the
    // schedules (by posting number) left for the next advance() because
    // their task has already run at that moment.
    std::vector<const IProtoTask*> ranNow;
    std::vector<uint64_t> deferred;

    while (!m_stopped) {
        const std::optional<Due> next = m_queue->earliest(end, [&](const Due& d) { return contains(deferred, d.seq); });
        if (!next) {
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
        ranNow.push_back(next->task);

        // run() may remove, re-post or destroy the task, or post others; the
        // queue touches the task afterwards only while its schedule stands.
        Run run(*m_queue, *next, m_current, m_currentSeq);
        next->task->run();
        run.finish();
    }
    // A schedule left for the next advance() is overdue by now; it falls due
    // at the clock's new time, so that now() during its run is its due time.
    for (const uint64_t seq : deferred) {
        m_queue->retime(seq, end);
    }
    m_now = end;
}

uint64_t ProtoManualTaskThread::now() const { return m_now; }

const ProtoManualTaskThread::Entry* ProtoManualTaskThread::live() const {
    return m_current && !m_queue->superseded() ? &*m_current : nullptr;
}

bool ProtoManualTaskThread::isScheduled(const IProtoTask* task) const {
    const Entry* running = live();
    return (running != nullptr && running->task == task) || m_queue->isScheduled(task);
}

std::optional<uint64_t> ProtoManualTaskThread::dueTime(const IProtoTask* task) const {
    const Entry* running = live();
    if (running != nullptr && running->task == task) {
        return running->due;
    }
    return m_queue->dueTime(task);
}

std::size_t ProtoManualTaskThread::scheduledCount() const { return m_queue->size() + (live() != nullptr ? 1 : 0); }

std::size_t ProtoManualTaskThread::postCount() const { return m_posts; }

std::size_t ProtoManualTaskThread::removeCount() const { return m_removes; }

std::vector<ProtoManualTaskThread::Entry> ProtoManualTaskThread::scheduled() const {
    std::vector<Due> order = m_queue->schedules();
    if (const Entry* running = live()) {
        order.push_back(Due{running->task, running->due, running->period, false, m_currentSeq});
    }
    std::sort(order.begin(), order.end(),
              [](const Due& a, const Due& b) { return std::tie(a.due, a.seq) < std::tie(b.due, b.seq); });
    std::vector<Entry> entries;
    entries.reserve(order.size());
    for (const Due& due : order) {
        entries.push_back(Entry{due.task, due.due, due.period});
    }
    return entries;
}
