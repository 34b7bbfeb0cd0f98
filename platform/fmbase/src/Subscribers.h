#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "fmbase/data/ChangeNotice.h"

namespace fmbase {

// The callbacks subscribed to one table, field set or database. notify()
// calls them without holding any lock, from a copy of the list, so a
// callback may subscribe, unsubscribe (itself or others) or read the data.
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
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace fmbase
