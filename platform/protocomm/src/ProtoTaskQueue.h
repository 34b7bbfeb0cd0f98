#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class IProtoTask;

// The schedule shared by the real-clock task threads: which task runs when,
// in order of due time and, at the same time, of posting. A task is scheduled
// at most once; posting it again replaces its schedule. Not thread safe: the
// task thread that owns it serialises every call.
//
// A task taken to run leaves the schedule; while it runs, remove() and post()
// of that task mark the run as superseded, so that finish() does not put a
// repeating task back after it was removed or re-posted from its own run().
class ProtoTaskQueue {
public:
    using Clock = std::chrono::steady_clock;

    struct Due {
        IProtoTask* task;
        Clock::time_point due;
        unsigned period;
        bool oneShot;  // posted with post(task): never rescheduled
    };

    void post(IProtoTask* task, Clock::time_point due, unsigned period, bool oneShot);
    void remove(IProtoTask* task);
    void clear();

    // The earliest due time, if any task is scheduled.
    std::optional<Clock::time_point> nextDue() const;
    // Takes the earliest task due at or before `now` that was posted before
    // posting number `seqLimit`, or nothing.
    std::optional<Due> take(Clock::time_point now, uint64_t seqLimit);
    // The run of the task last taken has ended at `now`: a repeating task is
    // scheduled one period after its due time (one period after `now` when
    // that has already passed), unless the run was superseded.
    void finish(const Due& ran, Clock::time_point now);

    // The task taken and not yet finished, or null.
    IProtoTask* running() const { return m_running; }
    bool isScheduled(const IProtoTask* task) const;
    std::size_t size() const { return m_slots.size(); }
    // Posting numbers handed out so far; the next post gets this one.
    uint64_t seq() const { return m_seq; }

private:
    struct Slot {
        IProtoTask* task;
        Clock::time_point due;
        unsigned period;
        bool oneShot;
        uint64_t seq;
    };

    std::vector<Slot> m_slots;
    uint64_t m_seq = 0;
    IProtoTask* m_running = nullptr;
    bool m_superseded = false;
};
