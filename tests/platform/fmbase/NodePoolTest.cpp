#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "../../../platform/fmbase/src/NodePool.h"

namespace {

// A map of the shape of a table's (a key and two words per node).
struct Value {
    uint64_t a = 0;
    uint64_t b = 0;
};
using Map = std::map<uint32_t, Value, std::less<uint32_t>, fmbase::PoolAllocator<std::pair<const uint32_t, Value>>>;

constexpr uint32_t kNodes = 200000;
constexpr std::size_t kBlocks = (kNodes + fmbase::NodePool::nodesPerBlock() - 1) / fmbase::NodePool::nodesPerBlock();

}  // namespace

TEST(NodePool, BlocksGoBackWhenTheContainerShrinksWellBelowItsPeak) {
    std::vector<uint32_t> shuffled(kNodes);
    for (uint32_t k = 0; k < kNodes; ++k) shuffled[k] = k;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    struct Case {
        const char* label;
        // The keys erased, in order of erasure.
        std::function<std::vector<uint32_t>()> erased;
        // Blocks left at most (and at least).
        std::size_t most;
        std::size_t least;
    } cases[] = {
        {"all but three, in key order",
         [] {
             std::vector<uint32_t> keys;
             for (uint32_t k = 0; k < kNodes; ++k) {
                 if (k != 0 && k != kNodes / 2 && k != kNodes - 1) keys.push_back(k);
             }
             return keys;
         },
         3, 1},
        {"all but three, in no order", [&] { return std::vector<uint32_t>(shuffled.begin(), shuffled.end() - 3); }, 3,
         1},
        {"every other one: the pool is half full and keeps every block",
         [] {
             std::vector<uint32_t> keys;
             for (uint32_t k = 0; k < kNodes; k += 2) keys.push_back(k);
             return keys;
         },
         kBlocks, kBlocks},
        // Below a quarter full, with the first three quarters of the blocks
        // empty, those go; the next eighth leaves the pool half full.
        {"the first seven eighths in key order: the blocks emptied before a quarter was left go",
         [] {
             std::vector<uint32_t> keys;
             for (uint32_t k = 0; k < kNodes / 8 * 7; ++k) keys.push_back(k);
             return keys;
         },
         kBlocks / 4 + 1, kBlocks / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Map map;
        for (uint32_t k = 0; k < kNodes; ++k) map.emplace_hint(map.end(), k, Value{k, k});
        const fmbase::NodePool& pool = *map.get_allocator().pool();
        ASSERT_EQ(pool.blockCount(), kBlocks);
        const std::vector<uint32_t> erased = c.erased();
        for (uint32_t k : erased) map.erase(k);
        EXPECT_EQ(pool.liveNodes(), kNodes - erased.size());
        EXPECT_LE(pool.blockCount(), c.most);
        EXPECT_GE(pool.blockCount(), c.least);
        // What is left is intact, and the map grows again from the pool.
        for (const auto& [key, value] : map) ASSERT_TRUE(value.a == key && value.b == key);
        for (uint32_t k : erased) map.emplace(k, Value{k, k});
        EXPECT_EQ(map.size(), kNodes);
        EXPECT_LE(pool.blockCount(), kBlocks + c.most);
        uint32_t expected = 0;
        for (const auto& [key, value] : map) ASSERT_TRUE(key == expected++ && value.a == key && value.b == key);
    }
}
