#include "Subscribers.h"

#include <algorithm>

namespace fmbase {

namespace {

// Ids are unique in the process, so an id of one object never removes a
// subscription of another.
std::atomic<Data::SubscriptionId> g_nextId{1};

}  // namespace

Data::SubscriptionId Subscribers::subscribe(Data::ChangeCallback callback) {
    auto entry = std::make_shared<Entry>();
    entry->id = g_nextId.fetch_add(1, std::memory_order_relaxed);
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
    return entry->id;
}

void Subscribers::unsubscribe(Data::SubscriptionId id) {
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [id](const std::shared_ptr<Entry>& e) { return e->id == id; });
        if (it == m_entries.end()) return;
        removed = *it;
        m_entries.erase(it);
    }
    removed->active.store(false, std::memory_order_release);
    // A call that began before `active` was cleared ends before this returns.
    std::lock_guard<std::recursive_mutex> wait(removed->calling);
}

void Subscribers::notify(const Data::ChangeNotice& notice) const {
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.empty()) return;
        entries = m_entries;
    }
    for (const auto& e : entries) {
        std::lock_guard<std::recursive_mutex> call(e->calling);
        if (e->active.load(std::memory_order_acquire) && e->callback) e->callback(notice);
    }
}

}  // namespace fmbase
