#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// An ordered map from a number (request id, URI, host event id) to a plain
// handler function, with the count and ascending listing that the module
// reports to the host. Both dispatchers and the host-event observer use it.
template <class Owner, class Arg>
class LInfoDispatchTable {
public:
    using Handler = void (*)(Owner& owner, Arg arg);

    void add(uint32_t key, Handler handler) { m_handlers[key] = handler; }
    Handler find(uint32_t key) const {
        auto it = m_handlers.find(key);
        return it == m_handlers.end() ? nullptr : it->second;
    }
    uint32_t count() const { return static_cast<uint32_t>(m_handlers.size()); }
    // Writes every key, ascending.
    void list(uint32_t* out) const {
        for (const auto& entry : m_handlers) *out++ = entry.first;
    }

    // Once every handler is added: the same entries again, inserted level by
    // level from the median down, so that the tree has the least height a
    // lookup walks (6 levels for 51 keys, where the ascending order of the
    // adds leaves the largest keys 10 or more levels deep).
    void balance() {
        const std::vector<std::pair<uint32_t, Handler>> sorted(m_handlers.begin(), m_handlers.end());
        std::map<uint32_t, Handler> balanced;
        // The ranges still to insert, breadth first: each inserts its median
        // and hands on its two halves.
        std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, sorted.size()}};
        ranges.reserve(2 * sorted.size() + 1);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const auto [low, high] = ranges[i];
            if (low >= high) continue;
            const std::size_t mid = low + (high - low) / 2;
            balanced.insert(sorted[mid]);
            ranges.emplace_back(low, mid);
            ranges.emplace_back(mid + 1, high);
        }
        m_handlers.swap(balanced);
    }

private:
    std::map<uint32_t, Handler> m_handlers;
};
