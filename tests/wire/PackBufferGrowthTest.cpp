// How PackBuffer grows: at least doubling its block count, so that bytes
// pushed a piece at a time take O(log n) allocations, never past its limit
// of 65536 blocks (1 GiB), falling back to the blocks the bytes need when
// memory for the doubled count cannot be had, and unchanged after any
// failure. Allocations are counted and refused through this executable's
// replaced operator new (support/replaced_new/).

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "replaced_new/AllocationMeter.h"
#include "replaced_new/ReplacedNew.h"
#include "sox/Pack.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

using wiretest::thrownText;

namespace {

constexpr std::size_t kBlock = PackBuffer::kBlockSize;
constexpr std::size_t kLimit = PackBuffer::kBlockSize * PackBuffer::kMaxBlocks;  // 1 GiB

// While it lives, every allocation through operator new larger than `most`
// bytes fails.
class LargerAllocationsFail {
public:
    explicit LargerAllocationsFail(std::size_t most) {
        s_most = most;
        replaced_new::setHooks(&kHooks);
    }
    ~LargerAllocationsFail() { replaced_new::setHooks(nullptr); }
    LargerAllocationsFail(const LargerAllocationsFail&) = delete;
    LargerAllocationsFail& operator=(const LargerAllocationsFail&) = delete;

private:
    static inline std::atomic<std::size_t> s_most{0};
    static constexpr replaced_new::Hooks kHooks{[](std::size_t n) noexcept { return n <= s_most.load(); }, nullptr,
                                                nullptr};
};

// The piece pushed at step i: its length cycles through lengths that are
// not divisors of a block, so that pieces straddle the block boundaries at
// ever different places, and its bytes depend on the step.
std::string piece(std::size_t i) {
    static constexpr std::size_t kLengths[] = {1, 3, 7, 2, 4, 8, 13, 250, 4099, 5};
    std::string p(kLengths[i % std::size(kLengths)], '\0');
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<char>((i * 31 + k * 7) & 0xFF);
    return p;
}

TEST(PackBufferDoubling, PiecesAcrossManyBlockBoundariesKeepTheirExactBytes) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    std::string expected;
    std::size_t growths = 0;
    for (std::size_t i = 0; expected.size() < 40 * kBlock; ++i) {
        const std::string p = piece(i);
        const std::size_t before = buffer.blocks();
        // The fields the wire knows, each beside the same bytes appended
        // by hand.
        switch (i % 4) {
            case 0:
                pack.push_bytes(p.data(), p.size());
                expected += p;
                break;
            case 1:
                pack.push_varstr(p);
                expected += static_cast<char>(p.size() & 0xFF);
                expected += static_cast<char>(p.size() >> 8);
                expected += p;
                break;
            case 2:
                pack.push_uint32(static_cast<uint32_t>(0xA1B2C3D4u + i));
                for (int s = 0; s < 32; s += 8) expected += static_cast<char>(((0xA1B2C3D4u + i) >> s) & 0xFF);
                break;
            default:
                pack.push_uint16(static_cast<uint16_t>(i));
                expected += static_cast<char>(i & 0xFF);
                expected += static_cast<char>((i >> 8) & 0xFF);
                break;
        }
        if (buffer.blocks() != before) {
            ++growths;
            // Doubled, or the first block.
            EXPECT_EQ(buffer.blocks(), before == 0 ? 1 : 2 * before) << "at step " << i;
        }
        ASSERT_EQ(buffer.size(), expected.size()) << "at step " << i;
    }
    EXPECT_EQ(pack.str(), expected);
    // 1, 2, 4, ..., 64 blocks.
    EXPECT_EQ(growths, 7u);
    EXPECT_EQ(buffer.blocks(), 64u);
}

TEST(PackBufferDoubling, TakesTheDoubledCountOrWhatTheBytesNeedWhicheverIsMore) {
    struct Case {
        const char* label;
        std::size_t first;   // appended to an empty buffer
        std::size_t second;  // appended next
        std::size_t blocks;  // after the second
    };
    const std::vector<Case> cases = {
        {"an empty buffer takes just what the bytes need", 0, 5 * kBlock + 1, 6},
        {"one byte past one block doubles it", kBlock, 1, 2},
        {"one byte past three blocks doubles them", 3 * kBlock, 1, 6},
        {"more than double takes what the bytes need", 3 * kBlock, 4 * kBlock + 1, 8},
        {"exactly double", 3 * kBlock, 3 * kBlock, 6},
        {"free bytes count toward what the bytes need", 3 * kBlock - 100, 5 * kBlock + 100, 8},
        {"bytes that fit do not grow it", 3 * kBlock - 100, 100, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackBuffer buffer;
        ASSERT_TRUE(buffer.append(std::string(c.first, 'a').data(), c.first));
        ASSERT_TRUE(buffer.append(std::string(c.second, 'b').data(), c.second));
        EXPECT_EQ(buffer.blocks(), c.blocks);
        EXPECT_EQ(buffer.size(), c.first + c.second);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(c.first, 'a') + std::string(c.second, 'b'));
    }
}

TEST(PackBufferDoubling, PushingNBytesTakesLogNAllocations) {
    // Pushed four bytes at a time through sox::Pack: the allocations of this
    // thread, the bytes they asked for, and the most held at once (the old
    // allocation and the new during the last move).
    struct Case {
        const char* label;
        std::size_t bytes;
        uint64_t allocations;
        std::size_t asked;
        std::size_t peak;
    };
    const std::vector<Case> cases = {
        {"one block", kBlock, 1, kBlock, kBlock},
        {"one word past a block", kBlock + 4, 2, 3 * kBlock, 3 * kBlock},
        {"1 MiB", 1u << 20, 7, 127 * kBlock, 96 * kBlock},
        {"4 MiB", 4u << 20, 9, 511 * kBlock, 384 * kBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackBuffer buffer;
        sox::Pack pack(buffer);
        uint64_t allocations = 0;
        std::size_t asked = 0;
        std::size_t peak = 0;
        {
            AllocationMeter meter;
            replaced_new::FailNth counter(0);
            for (std::size_t i = 0; i < c.bytes / 4; ++i) pack.push_uint32(static_cast<uint32_t>(i));
            allocations = counter.count();
            asked = meter.total();
            peak = meter.peakLive();
        }
        ASSERT_EQ(buffer.size(), c.bytes);
        EXPECT_EQ(allocations, c.allocations);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(peak, c.peak);
        // The last word is where it belongs.
        const auto last = static_cast<uint32_t>(c.bytes / 4 - 1);
        EXPECT_EQ(std::string(buffer.data() + c.bytes - 4, 4),
                  std::string({static_cast<char>(last & 0xFF), static_cast<char>((last >> 8) & 0xFF),
                               static_cast<char>((last >> 16) & 0xFF), static_cast<char>(last >> 24)}));
    }
}

TEST(PackBufferDoubling, FallsBackToWhatTheBytesNeedWhenTheDoubledCountCannotBeHad) {
    // Three full blocks, then one byte more: six blocks doubled, four needed.
    struct Case {
        const char* label;
        std::size_t most;  // the largest allocation that succeeds
        bool grows;
        std::size_t blocks;
    };
    const std::vector<Case> cases = {
        {"the doubled count had", 6 * kBlock, true, 6},
        {"only the blocks needed had", 6 * kBlock - 1, true, 4},
        {"the blocks needed had exactly", 4 * kBlock, true, 4},
        {"neither had", 4 * kBlock - 1, false, 3},
    };
    const std::string head(3 * kBlock, 'h');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackBuffer buffer;
        sox::Pack pack(buffer);
        pack.push_bytes(head.data(), head.size());
        const char* before = buffer.data();
        std::string thrown;
        {
            LargerAllocationsFail refuse(c.most);
            thrown = thrownText<sox::PackError>([&] { pack.push_uint8(0x7E); });
        }
        EXPECT_EQ(buffer.blocks(), c.blocks);
        if (c.grows) {
            EXPECT_EQ(thrown, "<nothing thrown>");
            EXPECT_EQ(pack.str(), head + "\x7E");
        } else {
            EXPECT_EQ(thrown, "append buffer overflow");
            EXPECT_EQ(buffer.data(), before);
            EXPECT_EQ(pack.str(), head);
        }
    }
}

TEST(PackBufferDoubling, AFailedGrowthOfEveryKindLeavesTheBufferAsItWas) {
    // Memory refused for any growth: append, reserve and resize report it,
    // and the bytes, the size and the blocks stay.
    PackBuffer buffer;
    ASSERT_TRUE(buffer.append("abc", 3));
    const char* before = buffer.data();
    const std::string more(kBlock, 'm');
    {
        LargerAllocationsFail refuse(kBlock);
        EXPECT_FALSE(buffer.append(more.data(), more.size()));
        EXPECT_FALSE(buffer.reserveFor(kBlock));
        EXPECT_FALSE(buffer.resize(kBlock + 1));
        // What fits needs no memory.
        EXPECT_TRUE(buffer.append(more.data(), kBlock - 3));
    }
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(buffer.blocks(), 1u);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "abc" + more.substr(0, kBlock - 3));
}

TEST(PackBufferDoubling, TheDoubledCountStopsAtTheLimitWhichHoldsAndOnePastIsRefused) {
    // Just over half the limit, counted as written (the room is reserved and
    // committed without being touched, so that only the move writes memory):
    // doubling would pass the limit, so the buffer takes the limit itself.
    PackBuffer buffer;
    ASSERT_TRUE(buffer.reserveFor(kLimit / 2 + kBlock));
    buffer.commit(kLimit / 2 + kBlock);
    ASSERT_EQ(buffer.blocks(), PackBuffer::kMaxBlocks / 2 + 1);
    ASSERT_TRUE(buffer.append("z", 1));
    EXPECT_EQ(buffer.blocks(), PackBuffer::kMaxBlocks);
    EXPECT_EQ(buffer.capacity(), kLimit);
    EXPECT_EQ(buffer.data()[kLimit / 2 + kBlock], 'z');

    // Filled to the limit exactly: accepted.
    sox::Pack pack(buffer);
    ASSERT_TRUE(buffer.reserveFor(kLimit - buffer.size()));
    buffer.commit(kLimit - buffer.size() - 4);
    pack.push_uint32(0x01020304);
    EXPECT_EQ(buffer.size(), kLimit);
    EXPECT_EQ(std::string(buffer.data() + kLimit - 4, 4), "\x04\x03\x02\x01");

    // One byte past it: refused, nothing changed.
    const char* before = buffer.data();
    EXPECT_EQ(thrownText<sox::PackError>([&] { pack.push_uint8(1); }), "append buffer overflow");
    EXPECT_FALSE(buffer.reserveFor(1));
    EXPECT_FALSE(buffer.resize(kLimit + 1));
    EXPECT_EQ(buffer.size(), kLimit);
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(buffer.blocks(), PackBuffer::kMaxBlocks);
}

}  // namespace
