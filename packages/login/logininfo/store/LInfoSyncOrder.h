#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// How the store walks a list answer so that a large list costs about as
// much per entry as a small one: the entries in ascending sid order, one per
// sid, so that the table takes them all in one pass (ITableWriter::
// writeRows), and the same sids, sorted without repeats, drop the rows no
// longer listed in one merge. None of this changes what is stored; it
// is the speed of the syncs only.
class LInfoSyncOrder {
public:
    // The order a list's entries are written in: their keys ascending, one
    // entry per key (the last of entries with the same key, which overwrites
    // the ones before it), and the position of that entry in the list. A
    // list whose keys ascend without repeats is its own order: nothing is
    // copied (`keys` points at the list's keys, which must outlive it).
    struct KeyOrder {
        const uint32_t* keys = nullptr;
        std::size_t size = 0;
        bool identity = false;
        std::vector<uint32_t> ownKeys;
        std::vector<uint32_t> positions;

        // Moved, never copied: `keys` may point into ownKeys' buffer, which
        // a move carries along and a copy would not.
        KeyOrder() = default;
        KeyOrder(KeyOrder&&) noexcept = default;
        KeyOrder& operator=(KeyOrder&&) noexcept = default;
        KeyOrder(const KeyOrder&) = delete;
        KeyOrder& operator=(const KeyOrder&) = delete;

        uint32_t position(std::size_t i) const { return identity ? static_cast<uint32_t>(i) : positions[i]; }

        // An order of `size` keys at `keys` (ascending, without repeats,
        // outliving it) for a caller that finds each key's entry itself:
        // position() is not theirs.
        static KeyOrder over(const uint32_t* keys, std::size_t size) {
            KeyOrder out;
            out.keys = keys;
            out.size = size;
            out.identity = true;
            return out;
        }
    };
    static KeyOrder lastByKey(std::span<const uint32_t> keys) {
        KeyOrder out;
        const std::size_t n = keys.size();
        if (std::adjacent_find(keys.begin(), keys.end(), [](uint32_t a, uint32_t b) { return a >= b; }) == keys.end()) {
            out.keys = keys.data();
            out.size = n;
            out.identity = true;
            return out;
        }
        out.ownKeys.reserve(n);
        out.positions.reserve(n);
        if (std::is_sorted(keys.begin(), keys.end())) {
            for (std::size_t i = 0; i < n; ++i) {
                if (i + 1 < n && keys[i + 1] == keys[i]) continue;
                out.ownKeys.push_back(keys[i]);
                out.positions.push_back(static_cast<uint32_t>(i));
            }
        } else {
            // (key, position) in one number: sorting those by key alone,
            // stably, sorts by key and then by position.
            std::vector<uint64_t> keyed(n);
            for (std::size_t i = 0; i < n; ++i) keyed[i] = (uint64_t{keys[i]} << 32) | i;
            sortByHigh32(keyed);
            for (std::size_t i = 0; i < n; ++i) {
                const auto key = static_cast<uint32_t>(keyed[i] >> 32);
                if (i + 1 < n && static_cast<uint32_t>(keyed[i + 1] >> 32) == key) continue;
                out.ownKeys.push_back(key);
                out.positions.push_back(static_cast<uint32_t>(keyed[i]));
            }
        }
        out.keys = out.ownKeys.data();
        out.size = out.ownKeys.size();
        return out;
    }

    // The order of a list's entries by their sid, as lastByKey gives it;
    // the sids it names are its own. Its keys are also the listed sids as a
    // sorted set without repeats (what removeRowsNotIn takes).
    template <class Item>
    static KeyOrder bySid(const std::vector<Item>& list) {
        std::vector<uint32_t> sids;
        sids.reserve(list.size());
        for (const Item& item : list) sids.push_back(item.sid);
        KeyOrder out = lastByKey(sids);
        if (out.identity) {
            out.ownKeys = std::move(sids);
            out.keys = out.ownKeys.data();
        }
        return out;
    }

    // The vectors a list in no order is put in order with, kept from one
    // sync to the next: a large list then takes no new memory (nor its page
    // faults) each time. fit() empties one for a list of n, and gives its
    // room back first when that is far larger than n (over four times, and
    // over kKeptLeast elements), so that one large list does not hold its
    // memory through the small ones after it.
    struct Scratch {
        std::vector<uint64_t> keyed;
        std::vector<uint64_t> other;
        std::vector<uint32_t> keys;
        std::vector<uint32_t> positions;
        std::vector<std::size_t> places;

        // Gives every vector's room back, for a list that needs none.
        void release() noexcept { *this = Scratch(); }
        template <class V>
        static void fit(V& v, std::size_t n) {
            if (v.capacity() > kKeptLeast && v.capacity() / 4 > n) V().swap(v);
            v.clear();
        }
    };
    static constexpr std::size_t kKeptLeast = std::size_t{1} << 16;

    // The keys of a list in ascending order without repeats, each with the
    // position of the last entry of that key, as lastByKey gives them, into
    // scratch.keys and scratch.positions.
    static void lastByKeyInto(std::span<const uint32_t> keys, Scratch& scratch) {
        const std::size_t n = keys.size();
        Scratch::fit(scratch.keyed, n);
        Scratch::fit(scratch.keys, n);
        Scratch::fit(scratch.positions, n);
        scratch.keyed.resize(n);
        // (key, position) in one number: sorted by key alone, stably, they
        // are sorted by key and then by position.
        for (std::size_t i = 0; i < n; ++i) scratch.keyed[i] = (uint64_t{keys[i]} << 32) | i;
        sortByHigh32(scratch.keyed, scratch.other);
        scratch.keys.reserve(n);
        scratch.positions.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto key = static_cast<uint32_t>(scratch.keyed[i] >> 32);
            if (i + 1 < n && static_cast<uint32_t>(scratch.keyed[i + 1] >> 32) == key) continue;
            scratch.keys.push_back(key);
            scratch.positions.push_back(static_cast<uint32_t>(scratch.keyed[i]));
        }
    }

    static void sortByHigh32(std::vector<uint64_t>& v) {
        std::vector<uint64_t> other;
        sortByHigh32(v, other);
    }

    // Sorts numbers by their high 32 bits, stably: a radix sort of one
    // pass per byte of the keys' span (their distance from the least key),
    // linear in the count where a comparison sort would take a logarithm
    // more; a short run is sorted whole by comparison (the low bits, the
    // positions, ascend already, so both orders agree).
    // `other` is room the sort uses (kept by the caller, or not), left
    // holding no numbers of use.
    static void sortByHigh32(std::vector<uint64_t>& v, std::vector<uint64_t>& other) {
        constexpr std::size_t kRadixFrom = 256;
        if (v.size() < kRadixFrom) {
            std::sort(v.begin(), v.end());
            return;
        }
        uint32_t least = 0xFFFFFFFFu;
        uint32_t most = 0;
        for (uint64_t x : v) {
            const auto key = static_cast<uint32_t>(x >> 32);
            least = std::min(least, key);
            most = std::max(most, key);
        }
        int passes = 0;
        for (uint32_t span = most - least; span != 0; span >>= 8) ++passes;
        std::size_t counts[4][256] = {};
        for (uint64_t x : v) {
            const uint32_t digits = static_cast<uint32_t>(x >> 32) - least;
            for (int b = 0; b < passes; ++b) ++counts[b][(digits >> (8 * b)) & 0xFFu];
        }
        Scratch::fit(other, v.size());
        other.resize(v.size());
        for (int b = 0; b < passes; ++b) {
            std::size_t* count = counts[b];
            bool oneValue = false;
            for (int d = 0; d < 256 && !oneValue; ++d) oneValue = count[d] == v.size();
            if (oneValue) continue;
            std::size_t at = 0;
            for (int d = 0; d < 256; ++d) at += std::exchange(count[d], at);
            const int shift = 8 * b;
            for (uint64_t x : v) {
                const uint32_t digits = static_cast<uint32_t>(x >> 32) - least;
                other[count[(digits >> shift) & 0xFFu]++] = x;
            }
            v.swap(other);
        }
    }
};
