#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// How the store walks a list answer so that a large list costs about as
// much per entry as a small one: the sids of the list as one sorted vector
// (for dropping the rows no longer listed in one merge), and the entries
// visited in ascending sid order (so that the table finds each row next to
// the one before rather than anywhere in a large table). None of this
// changes what is stored; it is the speed of the syncs only.
class LInfoSyncOrder {
public:
    // An ordered set of sids, kept as a sorted vector without repeats: one
    // allocation and one pass, where a tree would allocate per sid.
    class SidSet {
    public:
        void insert(uint32_t sid) { m_sids.push_back(sid); }
        void seal() {
            // A list that arrives in order needs no sort.
            if (!std::is_sorted(m_sids.begin(), m_sids.end())) std::sort(m_sids.begin(), m_sids.end());
            m_sids.erase(std::unique(m_sids.begin(), m_sids.end()), m_sids.end());
        }
        void reserve(std::size_t n) { m_sids.reserve(n); }
        const uint32_t* data() const { return m_sids.data(); }
        std::size_t size() const { return m_sids.size(); }

    private:
        std::vector<uint32_t> m_sids;
    };

    // The sids of a list's entries.
    template <class Item>
    static SidSet sids(const std::vector<Item>& list) {
        SidSet out;
        out.reserve(list.size());
        for (const Item& item : list) out.insert(item.sid);
        out.seal();
        return out;
    }

    // Calls write(item) for every entry of the list by ascending sid; entries
    // with the same sid keep their order, so the last of them still wins.
    template <class Item, class Write>
    static void forEachInSidOrder(const std::vector<Item>& list, Write&& write) {
        const std::vector<uint32_t> order = writeOrder(list);
        if (order.empty()) {
            for (const Item& item : list) write(item);
            return;
        }
        // The entries are visited out of place: the ones a few steps ahead
        // are asked for early, so that a large list does not wait for memory
        // at each.
        constexpr std::size_t kAhead = 8;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k + kAhead < order.size()) {
                const Item& next = list[order[k + kAhead]];
                __builtin_prefetch(&next);
                __builtin_prefetch(reinterpret_cast<const char*>(&next) + 64);
                __builtin_prefetch(reinterpret_cast<const char*>(&next) + 128);
            }
            write(list[order[k]]);
        }
    }

private:
    // The positions of the entries in ascending sid order; empty when the
    // list is in that order already.
    template <class Item>
    static std::vector<uint32_t> writeOrder(const std::vector<Item>& list) {
        const auto bySid = [](const Item& a, const Item& b) { return a.sid < b.sid; };
        if (std::is_sorted(list.begin(), list.end(), bySid)) return {};
        // (sid, position) in one number: sorting those sorts by sid, then by
        // position among equal sids.
        std::vector<uint64_t> keyed(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) keyed[i] = (uint64_t{list[i].sid} << 32) | i;
        std::sort(keyed.begin(), keyed.end());
        std::vector<uint32_t> order(list.size());
        for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = static_cast<uint32_t>(keyed[i]);
        return order;
    }
};
