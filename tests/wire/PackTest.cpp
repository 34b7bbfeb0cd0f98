/*
 * Checks the exact bytes that sox::Pack writes into a PackBuffer, and how that buffer grows. A
 * Pack appends to the buffer it was built over and str() gives what lies past its own start, so
 * bytes that were there earlier are not part of its message. The buffer takes memory in blocks of
 * 16384 bytes and answers false when a request goes past its limit, which Pack turns into a
 * PackError. After a refused call the tests look at the buffer again, because its bytes and its
 * block count must be as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "sox/Pack.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

using wiretest::bytes;
using wiretest::hex;
using wiretest::thrownText;

namespace {

constexpr std::size_t kLimit = PackBuffer::kBlockSize * PackBuffer::kMaxBlocks;  // 1 GiB

// The buffer lives only as long as this call, so the result is a string of its own that stays
// valid after the buffer is gone.
std::string packed(const std::function<void(sox::Pack&)>& write) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    write(pack);
    return pack.str();
}

TEST(PackEncoding, PrimitivesAreLittleEndianAtFullWidth) {
    struct Case {
        const char* label;
        std::function<void(sox::Pack&)> write;
        std::string expected;
    };
    // A count comes before the bytes it counts: two bytes for varstr, four for varstr32, none for
    // raw bytes. In the chained case 1, 2, "x" and 3 give 01, then 02 00, then 01 00 78, then 03
    // 00 00 00, with no padding between them. The raw bytes are passed with a length because the
    // first of them is zero.
    const std::vector<Case> cases = {
        {"uint8", [](sox::Pack& p) { p.push_uint8(0xAB); }, "ab"},
        {"uint16 0x1234", [](sox::Pack& p) { p.push_uint16(0x1234); }, "34 12"},
        {"uint16 max", [](sox::Pack& p) { p.push_uint16(0xFFFF); }, "ff ff"},
        {"uint32", [](sox::Pack& p) { p.push_uint32(0x12345678); }, "78 56 34 12"},
        {"uint64 1", [](sox::Pack& p) { p.push_uint64(1); }, "01 00 00 00 00 00 00 00"},
        {"uint64 low half first", [](sox::Pack& p) { p.push_uint64(0x0102030405060708ull); },
         "08 07 06 05 04 03 02 01"},
        {"bool true", [](sox::Pack& p) { p.push_bool(true); }, "01"},
        {"bool false", [](sox::Pack& p) { p.push_bool(false); }, "00"},
        {"empty varstr", [](sox::Pack& p) { p.push_varstr(""); }, "00 00"},
        {"varstr", [](sox::Pack& p) { p.push_varstr("ab"); }, "02 00 61 62"},
        {"empty varstr32", [](sox::Pack& p) { p.push_varstr32(""); }, "00 00 00 00"},
        {"varstr32", [](sox::Pack& p) { p.push_varstr32("ab"); }, "02 00 00 00 61 62"},
        {"raw bytes", [](sox::Pack& p) { p.push_bytes("\x00\xff", 2); }, "00 ff"},
        {"zero raw bytes", [](sox::Pack& p) { p.push_bytes(nullptr, 0); }, ""},
        {"chained in call order", [](sox::Pack& p) { p.push_uint8(1).push_uint16(2).push_varstr("x").push_uint32(3); },
         "01 02 00 01 00 78 03 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(hex(packed(c.write)), c.expected);
    }
}

TEST(PackEncoding, LongestVarstrIsAccepted) {
    // 65535 is the largest number a two-byte count can hold, hence the ff ff in front.
    const std::string s(65535, 'q');
    const std::string out = packed([&](sox::Pack& p) { p.push_varstr(s); });
    ASSERT_EQ(out.size(), 2u + 65535u);
    EXPECT_EQ(hex(out.substr(0, 2)), "ff ff");
    EXPECT_EQ(out.substr(2), s);
}

TEST(PackEncoding, TooLongVarstrFailsAndAppendsNothing) {
    // One more than the count can hold: 65536 cut to 16 bits would be 0 and would announce an
    // empty string.
    const std::string s(65536, 'q');
    PackBuffer buffer;
    sox::Pack pack(buffer);
    // A byte already in place shows that a refused push neither disturbs earlier data nor leaves
    // part of its count behind.
    pack.push_uint8(7);
    EXPECT_EQ(thrownText<sox::PackError>([&] { pack.push_varstr(s); }), "push_varstr: varstr too big");
    EXPECT_EQ(hex(pack.str()), "07");
    // A length that is never read from: only the count is looked at.
    EXPECT_EQ(thrownText<sox::PackError>([&] { pack.push_varstr(s.data(), std::numeric_limits<std::size_t>::max()); }),
              "push_varstr: varstr too big");
    EXPECT_EQ(hex(pack.str()), "07");
}

TEST(PackEncoding, Varstr32BeyondItsCountFailsAndAppendsNothing) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    pack.push_uint8(7);
    const char byte = 'x';
    // The maximum is widened to size_t before 1 is added; in 32 bits the sum would wrap to 0 and
    // the push would be an ordinary empty one. One real byte behind the pointer is enough, as the
    // length is refused before anything is read.
    const std::size_t tooMany = std::size_t{std::numeric_limits<uint32_t>::max()} + 1;
    EXPECT_EQ(thrownText<sox::PackError>([&] { pack.push_varstr32(&byte, tooMany); }),
              "push_varstr32: varstr32 too big");
    EXPECT_EQ(hex(pack.str()), "07");
}

TEST(PackEncoding, AppendBeyondTheLimitFailsAndAppendsNothing) {
    // The bytes are never read: growth is refused before any copy.
    const char byte = 'x';
    struct Case {
        const char* label;
        std::function<void(sox::Pack&)> write;
    };
    // Two bytes are already held when these run, so kLimit more is two too many. In the third case
    // 2 + 4 bytes of count fit, but with the kLimit - 4 bytes that follow the total is kLimit + 2.
    // The last count does fit in 32 bits, so it passes the varstr32 check and is refused by the
    // buffer instead, with the buffer's failure text.
    const std::vector<Case> cases = {
        {"raw bytes one past the limit", [&](sox::Pack& p) { p.push_bytes(&byte, kLimit + 1); }},
        {"raw bytes that fill the limit with bytes already there", [&](sox::Pack& p) { p.push_bytes(&byte, kLimit); }},
        // The count would fit but the count and the bytes together do not:
        // neither may be written.
        {"varstr32 whose bytes do not fit", [&](sox::Pack& p) { p.push_varstr32(&byte, kLimit - 4); }},
        {"varstr32 of the largest count", [&](sox::Pack& p) { p.push_varstr32(&byte, 0xFFFFFFFFu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackBuffer buffer;
        sox::Pack pack(buffer);
        pack.push_uint16(0xBEEF);
        // Taken after the first push, when the buffer owns a block, so an equal address later
        // means that this block was kept.
        const char* before = buffer.data();
        EXPECT_EQ(thrownText<sox::PackError>([&] { c.write(pack); }), "append buffer overflow");
        EXPECT_EQ(hex(pack.str()), "ef be");
        EXPECT_EQ(buffer.data(), before);
        EXPECT_EQ(buffer.blocks(), 1u);
    }
}

TEST(PackOffset, ReservesZeroFilledBytesAfterWhatTheBufferHolds) {
    PackBuffer buffer;
    ASSERT_TRUE(buffer.append("xy", 2));
    // The offset counts from the current end, not from the start of the buffer: 2 bytes held plus
    // 3 reserved make 5. The message begins after the reserved bytes, which is why the Pack's own
    // size is still 0.
    sox::Pack pack(buffer, 3);
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(pack.size(), 0u);
    pack.push_uint8(0x42);
    EXPECT_EQ(hex(pack.str()), "42");
    EXPECT_EQ(hex(std::string(buffer.data(), buffer.size())), "78 79 00 00 00 42");
}

TEST(PackOffset, ZeroFillsBytesThatReuseOldMemory) {
    // The filled bytes lie inside a block that was allocated earlier, so
    // their memory was never written by the buffer before.
    PackBuffer buffer;
    ASSERT_TRUE(buffer.append("a", 1));
    // 1 + 1000 bytes fit in the block taken for the "a", so the zeros cannot come from a newly
    // taken block and must be written by the reservation itself.
    sox::Pack pack(buffer, 1000);
    const std::string body(buffer.data(), buffer.size());
    EXPECT_EQ(body, "a" + std::string(1000, '\0'));
}

TEST(PackOffset, AMessageStartsAtTheEndOfTheBuffer) {
    PackBuffer buffer;
    sox::Pack first(buffer);
    first.push_uint16(1);
    // Starts at position 2, behind the first message, so its str() leaves those two bytes out
    // while the buffer holds both messages back to back.
    sox::Pack second(buffer);
    second.push_uint32(2);
    EXPECT_EQ(hex(second.str()), "02 00 00 00");
    EXPECT_EQ(hex(std::string(buffer.data(), buffer.size())), "01 00 02 00 00 00");
}

TEST(PackOffset, AnOffsetBeyondTheLimitFails) {
    struct Case {
        const char* label;
        std::size_t offset;
    };
    // One byte is held already, so an offset of kLimit ends one past the limit. With the largest
    // offset the plain sum 1 + offset wraps to 0, which a check made on the sum would let through.
    const std::vector<Case> cases = {
        {"one past the limit", kLimit},
        {"the largest offset (would wrap)", std::numeric_limits<std::size_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackBuffer buffer;
        ASSERT_TRUE(buffer.append("z", 1));
        // The reservation is made in the constructor, so the throw comes from there and no Pack
        // exists afterwards. The text names the resize, unlike that of a failed push.
        EXPECT_EQ(thrownText<sox::PackError>([&] { sox::Pack pack(buffer, c.offset); }), "resize buffer overflow");
        EXPECT_EQ(buffer.size(), 1u);
        EXPECT_EQ(buffer.blocks(), 1u);
    }
}

// ---- PackBuffer -----------------------------------------------------------

TEST(PackBufferGrowth, AFreshBufferHoldsNoMemory) {
    PackBuffer buffer;
    EXPECT_EQ(buffer.blocks(), 0u);
    EXPECT_EQ(buffer.capacity(), 0u);
    // Appending nothing succeeds without taking a block, and a null pointer is accepted because
    // the count is zero.
    EXPECT_TRUE(buffer.append(nullptr, 0));
    EXPECT_EQ(buffer.blocks(), 0u);
    EXPECT_EQ(buffer.data(), nullptr);
}

TEST(PackBufferGrowth, A20000ByteMessageTakesTwoBlocks) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    // 20000 bytes are 3616 more than one block holds, so a second one is needed and the capacity
    // becomes 2 * 16384.
    const std::string body(20000, 'm');
    pack.push_bytes(body.data(), body.size());
    EXPECT_EQ(buffer.blocks(), 2u);
    EXPECT_EQ(buffer.capacity(), 32768u);
    EXPECT_EQ(pack.str(), body);
}

TEST(PackBufferGrowth, GrowsOnlyWhenABlockBoundaryIsCrossed) {
    // Successive appends to one buffer: the block count after each, and
    // whether the memory moved.
    struct Step {
        const char* label;
        std::size_t n;
        std::size_t blocks;
        bool moves;
    };
    // The sizes reached are 1, 16384, 16385, 16485, 32768, 73728 and 73728 again. An exactly full
    // block does not bring the next one early, and 73728 bytes are four and a half blocks, rounded
    // up to 5.
    const std::vector<Step> steps = {
        {"first byte takes one block", 1, 1, true},
        {"filling the block exactly", 16383, 1, false},
        {"one byte past the block", 1, 2, true},
        {"within the second block", 100, 2, false},
        {"to the end of the second block", 16283, 2, false},
        {"two and a half blocks at once", 40960, 5, true},
        {"nothing", 0, 5, false},
    };
    PackBuffer buffer;
    std::string expected;
    char fill = 'a';
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // Each chunk gets its own letter, so bytes that are lost or misplaced when the memory
        // moves show up in the comparison.
        const std::string chunk(s.n, fill++);
        const char* before = buffer.data();
        ASSERT_TRUE(buffer.append(chunk.data(), chunk.size()));
        expected += chunk;
        EXPECT_EQ(buffer.blocks(), s.blocks);
        // A step that adds blocks must end at a different address and any other step must keep it.
        // Growth that extended the memory in place would fail here.
        EXPECT_EQ(buffer.data() != before, s.moves);
        ASSERT_EQ(buffer.size(), expected.size());
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected);
    }
}

TEST(PackBufferGrowth, AddsOnlyTheBlocksTheMissingBytesNeed) {
    struct Case {
        const char* label;
        std::size_t first;
        std::size_t second;
        std::size_t blocks;
    };
    // The first append leaves part of a block free, and only what does not fit there asks for new
    // blocks. With 10000 held, 6384 bytes are free, so 23616 of the 30000 are missing and take two
    // more blocks. With 16000 held, 384 are free: 384 + 32768 needs exactly two more, and one
    // further byte needs a third.
    const std::vector<Case> cases = {
        {"free bytes count toward the next append", 10000, 30000, 3},
        {"missing bytes an exact number of blocks", 16000, 384 + 2 * 16384, 3},
        {"one missing byte beyond whole blocks", 16000, 384 + 2 * 16384 + 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PackBuffer buffer;
        ASSERT_TRUE(buffer.append(std::string(c.first, 'a').data(), c.first));
        ASSERT_TRUE(buffer.append(std::string(c.second, 'b').data(), c.second));
        EXPECT_EQ(buffer.blocks(), c.blocks);
        EXPECT_EQ(buffer.size(), c.first + c.second);
    }
}

TEST(PackBufferGrowth, AFailedAppendLeavesTheBufferAsItWas) {
    PackBuffer buffer;
    ASSERT_TRUE(buffer.append("abc", 3));
    const char* before = buffer.data();
    // 3 + (kLimit - 2) is one past the limit. In the next call 3 plus the largest size would wrap
    // to 2, so the check must not rely on that sum. Both calls give a single real character, which
    // is enough only because the refusal comes before the copy.
    EXPECT_FALSE(buffer.append("x", kLimit - 2));
    EXPECT_FALSE(buffer.append("x", std::numeric_limits<std::size_t>::max()));
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(buffer.blocks(), 1u);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "abc");
}

TEST(PackBufferGrowth, ResizeZeroFillsAndNeverShrinks) {
    PackBuffer buffer;
    ASSERT_TRUE(buffer.append("abc", 3));
    ASSERT_TRUE(buffer.resize(6));
    EXPECT_EQ(hex(std::string(buffer.data(), buffer.size())), "61 62 63 00 00 00");
    // Asking for the present size is a success that changes nothing, while a smaller size is
    // refused rather than cutting bytes off.
    EXPECT_TRUE(buffer.resize(6));
    EXPECT_EQ(buffer.size(), 6u);
    EXPECT_FALSE(buffer.resize(2));
    EXPECT_EQ(buffer.size(), 6u);
    EXPECT_FALSE(buffer.resize(kLimit + 1));
    EXPECT_EQ(buffer.size(), 6u);
    EXPECT_EQ(buffer.blocks(), 1u);
}

TEST(PackBufferGrowth, ReserveMakesRoomWithoutChangingTheSize) {
    PackBuffer buffer;
    ASSERT_TRUE(buffer.append("abc", 3));
    // The room is counted on top of the bytes held: 3 + 20000 is past one block, so the second is
    // taken now.
    ASSERT_TRUE(buffer.reserveFor(20000));
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.blocks(), 2u);
    const char* reserved = buffer.data();
    ASSERT_TRUE(buffer.append(std::string(20000, 'r').data(), 20000));
    // The address is the same because the reserved room was enough, so a pointer taken after the
    // reservation survives an append of that many bytes.
    EXPECT_EQ(buffer.data(), reserved);
    EXPECT_EQ(std::string(buffer.data(), 4), "abcr");
    // Refused because the three bytes and more already held count too, although kLimit bytes alone
    // would be within the limit.
    EXPECT_FALSE(buffer.reserveFor(kLimit));
    EXPECT_EQ(buffer.blocks(), 2u);
}

// ---- errors ---------------------------------------------------------------

TEST(PacketErrors, AreCaughtAsTheirBasesWithTheirText) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    const std::string big(65536, 'b');
    // Written as try and catch because the caught object itself is examined: the casts tell which
    // derived error came through the base reference. The failure after the push reports the case
    // in which nothing is thrown, which would otherwise pass unnoticed.
    try {
        pack.push_varstr(big);
        ADD_FAILURE() << "nothing thrown";
    } catch (const sox::PacketError& e) {
        EXPECT_NE(dynamic_cast<const sox::PackError*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const sox::UnpackError*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "push_varstr: varstr too big");
    }
    try {
        pack.push_varstr(big);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "push_varstr: varstr too big");
    }
}

TEST(PacketErrors, KeepTheirTextWhenBuiltFromEitherStringForm) {
    const std::string text = "some failure";
    EXPECT_STREQ(sox::PackError(text).what(), "some failure");
    EXPECT_STREQ(sox::UnpackError(text.c_str()).what(), "some failure");
    EXPECT_STREQ(sox::PacketError(text).what(), "some failure");
}

}  // namespace
