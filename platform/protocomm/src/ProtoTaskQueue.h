#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class IProtoTask;

// The clock of the real-time task threads.
struct ProtoSteadyClock {
    using time_point = std::chrono::steady_clock::time_point;
    time_point now() const { return std::chrono::steady_clock::now(); }
    static time_point after(time_point t, unsigned ms) { return t + std::chrono::milliseconds(ms); }
};

// A clock that moves only when its owner moves the time it points at, in
// milliseconds; it stops at its largest value rather than wrapping around.
struct ProtoManualClock {
    using time_point = uint64_t;
    const uint64_t* time;
    time_point now() const { return *time; }
    static time_point after(time_point t, uint64_t ms) {
        return ms > std::numeric_limits<uint64_t>::max() - t ? std::numeric_limits<uint64_t>::max() : t + ms;
    }
};

// The schedule shared by the task threads: which task runs when, in order of
// due time and, at the same time, of posting. A task is scheduled at most
// once; posting it again replaces its schedule. Due times come from the
// clock the queue is given. Not thread safe: the task thread that owns it
// serialises every call.
//
// A task taken to run leaves the schedule; while it runs, remove() and post()
// of that task mark the run as superseded, so that finish() does not put a
// repeating task back after it was removed or re-posted from its own run().
template <class Clock>
class BasicProtoTaskQueue {
public:
    using time_point = typename Clock::time_point;

    struct Due {
        IProtoTask* task;
        time_point due;
        unsigned period;
        bool oneShot;  // posted with post(task): never rescheduled
        uint64_t seq;  // posting number, renewed on every (re)schedule
    };

    explicit BasicProtoTaskQueue(Clock clock = Clock{}) : m_clock(clock) {}

    // Due `delayMs` from now, and then every `delayMs` while the task repeats.
    void post(IProtoTask* task, unsigned delayMs) { post(task, Clock::after(now(), delayMs), delayMs, false); }
    // Due now, once.
    void post(IProtoTask* task) { post(task, now(), 0, true); }
    void remove(IProtoTask* task);
    void clear();

    time_point now() const { return m_clock.now(); }
    // The earliest due time, if any task is scheduled.
    std::optional<time_point> nextDue() const;
    // The schedule that runs first among those due at or before `at` that
    // `skip` does not pass over, or nothing. Takes nothing.
    template <class Skip>
    std::optional<Due> earliest(time_point at, Skip skip) const {
        const Due* best = nullptr;
        for (const Due& s : m_slots) {
            if (s.due > at || skip(s)) continue;
            if (best == nullptr || s.due < best->due || (s.due == best->due && s.seq < best->seq)) best = &s;
        }
        if (best == nullptr) return std::nullopt;
        return *best;
    }
    // Takes the schedule `due` (one that earliest() returned) out to run.
    void start(const Due& due);
    // Takes the earliest task due at or before `at` that was posted before
    // posting number `seqLimit`, or nothing.
    std::optional<Due> take(time_point at, uint64_t seqLimit) {
        auto due = earliest(at, [seqLimit](const Due& d) { return d.seq >= seqLimit; });
        if (due) start(*due);
        return due;
    }
    // The run of the task last taken has ended: a repeating task is
    // scheduled one period after its due time (one period after now when
    // that has already passed), unless the run was superseded.
    void finish(const Due& ran);
    // The run of the task last taken did not end: its schedule goes back as
    // it was, unless the run was superseded.
    void abandon(const Due& ran);
    // Moves a schedule to another due time; its posting number stays.
    void retime(uint64_t seq, time_point due);

    // The task taken and not yet finished, or null.
    IProtoTask* running() const { return m_running; }
    // Whether the task taken has been removed, re-posted or cleared since.
    bool superseded() const { return m_superseded; }
    bool isScheduled(const IProtoTask* task) const;
    std::optional<time_point> dueTime(const IProtoTask* task) const;
    // The schedules, in no particular order.
    std::vector<Due> schedules() const;
    std::size_t size() const { return m_slots.size(); }
    // Posting numbers handed out so far; the next post gets this one.
    uint64_t seq() const { return m_seq; }

private:
    void post(IProtoTask* task, time_point due, unsigned period, bool oneShot);

    Clock m_clock;
    std::vector<Due> m_slots;
    uint64_t m_seq = 0;
    IProtoTask* m_running = nullptr;
    bool m_superseded = false;
};

extern template class BasicProtoTaskQueue<ProtoSteadyClock>;
extern template class BasicProtoTaskQueue<ProtoManualClock>;

// The real-time threads' queue (a class, so that headers can declare it).
class ProtoTaskQueue : public BasicProtoTaskQueue<ProtoSteadyClock> {};

// The manual task thread's queue.
class ProtoManualTaskQueue : public BasicProtoTaskQueue<ProtoManualClock> {
public:
    explicit ProtoManualTaskQueue(const uint64_t* time) : BasicProtoTaskQueue(ProtoManualClock{time}) {}
};
