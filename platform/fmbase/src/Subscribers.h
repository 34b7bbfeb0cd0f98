#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Lock.h"
#include "fmbase/data/ChangeNotice.h"

namespace fmbase {

// The callbacks subscribed to one table, field set or database. notify()
// calls them without holding any lock of the data, from the list as it was
// when the notice started, so a callback may subscribe, unsubscribe (itself
// or others) or read the data. unsubscribe() returns only once no call of
// that callback is under way on another thread, and after it the callback is
// never called again: a subscriber may free what its callback uses as soon as
// it has unsubscribed. (So it must not unsubscribe while it holds a lock that
// its callback takes.)
//
// Callbacks are the user interface's code. One that throws (anything, a
// std::exception or not) has its exception caught and logged with the name
// of the container; the notice still goes to the others, and the writer
// whose write scope or batch sent it never sees the exception.
//
// notify() and unsubscribe() allocate nothing, so that they never throw and
// no notice is lost when memory runs out: the list is replaced whole by
// subscribe and unsubscribe and shared by the notices under way.
class Subscribers {
public:
    // The subscriptions of a table or field set.
    Subscribers() = default;
    // The subscriptions of database `databaseId` (its id goes in the log
    // line of a subscriber that throws).
    explicit Subscribers(uint32_t databaseId) noexcept : m_ofDatabase(true), m_databaseId(databaseId) {}

    // Throws std::bad_alloc when memory runs out; nothing is subscribed then.
    Data::SubscriptionId subscribe(Data::ChangeCallback callback);
    void unsubscribe(Data::SubscriptionId id) noexcept;
    void notify(const Data::ChangeNotice& notice) const noexcept;

private:
    struct Entry {
        Data::SubscriptionId id = 0;
        Data::ChangeCallback callback;
        // Cleared by unsubscribe, so that a notice already being delivered
        // skips a callback removed by an earlier callback.
        std::atomic<bool> active{true};
        // Held while the callback runs, and taken by unsubscribe after it has
        // cleared `active`, which so waits for a call under way on another
        // thread. Recursive: a callback that unsubscribes itself, or whose
        // writes notify it again, already holds it.
        NestingMutex calling;
    };
    using List = std::vector<std::shared_ptr<Entry>>;

    // Logs that the callback called for `notice` threw. Never throws: a line
    // that cannot be built for want of memory is not written.
    void logThrown(const Data::ChangeNotice& notice, bool standard) const noexcept;

    const bool m_ofDatabase = false;
    const uint32_t m_databaseId = 0;

    mutable Mutex m_mutex;
    // Never changed in place: a new list replaces it, so a notice holding
    // the old one goes on undisturbed. Entries whose `active` is cleared are
    // left behind only when unsubscribe could not build a list without
    // them; the next list drops them.
    std::shared_ptr<const List> m_entries FM_GUARDED_BY(m_mutex);
    // Whether the list holds any entry, so that a notice to no subscriber
    // takes no lock. Written under the mutex with the list.
    std::atomic<bool> m_any{false};
};

}  // namespace fmbase
