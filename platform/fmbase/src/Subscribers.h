#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "fmbase/data/ChangeNotice.h"

namespace fmbase {

// The callbacks subscribed to one table, field set or database. notify()
// calls them without holding any lock of the data, from a copy of the list,
// so a callback may subscribe, unsubscribe (itself or others) or read the
// data. unsubscribe() returns only once no call of that callback is under way
// on another thread, and after it the callback is never called again: a
// subscriber may free what its callback uses as soon as it has unsubscribed.
// (So it must not unsubscribe while it holds a lock that its callback takes.)
class Subscribers {
public:
    Data::SubscriptionId subscribe(Data::ChangeCallback callback);
    void unsubscribe(Data::SubscriptionId id);
    void notify(const Data::ChangeNotice& notice) const;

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
        std::recursive_mutex calling;
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace fmbase
