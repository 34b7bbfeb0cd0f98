#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The entries of a list answer read in place (LInfoListAnswer) in an order
// of their own, asked for from memory a block at a time before they are read.
//
// A table takes a list's rows in sid order. When the answer lists its
// entries in no particular order and its body is larger than the caches,
// each entry the table asks for lies anywhere in the body, and reading it
// waits for memory while the row before it is written. Asking for the bytes
// of the next block of entries in one short loop keeps many of those reads
// under way at once (what fetching a few entries ahead, between the rows,
// does not); the block's entries are then read from the cache. The table
// may walk the order from either end, and a block extends the way the walk
// goes.
//
// `View` is the answer (LInfoListAnswer); `positions[i]` is the entry, in
// list order, of the i-th of the `count` places of the order.
template <class View, class Item>
class LInfoListGather {
public:
    LInfoListGather(const View& answer, const uint32_t* positions, std::size_t count)
        : m_answer(answer), m_positions(positions), m_count(count) {}
    LInfoListGather(const LInfoListGather&) = delete;
    LInfoListGather& operator=(const LInfoListGather&) = delete;

    // Entry i of the order, as View::entryAt reads it.
    void entry(std::size_t i, Item& item, std::string_view* texts) {
        if (i < m_first || i >= m_first + m_size) fill(i);
        m_answer.entryAt(m_places[i - m_first], item, texts);
    }

    // Whether a list of `listBytes` is read faster this way than with a few
    // entries fetched ahead: when it is larger than a good part of the
    // shared cache (at most as large, it is read from there in time; the
    // blocks then cost more than they save).
    static bool pays(std::size_t listBytes) { return listBytes > kInPlaceBytes; }

private:
    static constexpr std::size_t kBlock = 1024;  // entries a block: their lines fit the core's own cache
    static constexpr std::size_t kInPlaceBytes = std::size_t{16} << 20;

    void fill(std::size_t i) {
        // Walking down (the first call, or below the block): the block ends
        // at i; walking up, it starts there.
        const bool down = m_size == 0 ? i + 1 == m_count : i < m_first;
        const std::size_t first = down ? (i + 1 > kBlock ? i + 1 - kBlock : 0) : i;
        const std::size_t size = down ? i + 1 - first : std::min(kBlock, m_count - first);
        m_places.resize(size);
        for (std::size_t k = 0; k < size; ++k) {
            const uint32_t at = m_positions[first + k];
            m_places[k] = m_answer.place(at);
            m_answer.prefetch(m_places[k], m_answer.end(at));
        }
        m_first = first;
        m_size = size;
    }

    const View& m_answer;
    const uint32_t* m_positions;
    std::size_t m_count;
    std::size_t m_first = 0;
    std::size_t m_size = 0;
    std::vector<std::size_t> m_places;  // of the block's entries
};
