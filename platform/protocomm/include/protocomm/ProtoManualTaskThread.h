#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocomm/Export.h"
#include "protocomm/ProtoTaskThread.h"

// A task thread on a manual clock, for tests and simulations: time moves only
// when advance() is called, and due tasks run on the caller's thread.
//
// Due tasks run in order of due time; tasks due at the same moment run in the
// order in which they were posted. A repeating task is rescheduled one period
// after the time it was due, unless run() removed or re-posted it. A task
// posted with post(task) has no period and runs once.
class PROTOCOMM_API ProtoManualTaskThread : public ProtoTaskThread {
public:
    ProtoManualTaskThread();
    ~ProtoManualTaskThread() override;

    void post(IProtoTask* task, unsigned delayMs) override;
    void post(IProtoTask* task) override;
    void remove(IProtoTask* task) override;
    // While stopped, advance() moves the clock but runs nothing.
    void stop() override;
    void clear() override;

    // Move the clock forward by `ms` and run every task that falls due on the
    // way, each at its own due time.
    void advance(uint64_t ms);
    // Milliseconds since construction on the manual clock.
    uint64_t now() const;

    bool isScheduled(const IProtoTask* task) const;
    std::optional<uint64_t> dueTime(const IProtoTask* task) const;
    std::size_t scheduledCount() const;
    // Number of post() calls so far (both forms), and of remove() calls.
    std::size_t postCount() const;
    std::size_t removeCount() const;

    struct Entry {
        IProtoTask* task;
        uint64_t due;
        unsigned period;  // 0 for a one-shot post
    };
    // Scheduled tasks in the order they will run.
    std::vector<Entry> scheduled() const;

private:
    struct Slot {
        IProtoTask* task;
        uint64_t due;
        unsigned period;
        uint64_t seq;
    };
    std::vector<Slot> m_slots;
    uint64_t m_now = 0;
    uint64_t m_seq = 0;
    std::size_t m_posts = 0;
    std::size_t m_removes = 0;
    bool m_stopped = false;
};
