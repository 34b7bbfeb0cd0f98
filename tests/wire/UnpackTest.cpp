/*
 * Checks how sox::Unpack reads values from a block of bytes it does not own. Each pop takes its
 * bytes from the front and moves the position on, and strings come back as views into the input,
 * so the input has to outlive both the reader and those views. A pop that lacks bytes throws an
 * UnpackError and leaves the position where it was, even if its count had been read already. One
 * table of pops serves two tests, the complete reading and the reading of every shorter prefix.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "sox/PacketError.h"
#include "sox/Unpack.h"

using wiretest::bytes;
using wiretest::thrownText;

namespace {

// One pop: the complete encoding it reads, the reading of it as text, and
// for each truncation length the failure text expected.
struct PopCase {
    // The label names the pop in the failure trace, and failureAt is given the number of bytes
    // that were left in the input.
    const char* label;
    std::string encoding;
    std::function<std::string(sox::Unpack&)> pop;
    std::string value;
    std::function<std::string(std::size_t)> failureAt;
};

// Gives a fixed text the shape failureAt needs: the cases bind the text, and the truncation length
// that arrives as second argument is ignored.
std::string always(const char* text, std::size_t) { return text; }

std::vector<PopCase> popCases() {
    using namespace std::placeholders;
    // Turns an integer into its decimal text, so pops of different widths fit one table. A uint8_t
    // is promoted on the way and reads as "200", not as a character.
    const auto numberOf = [](auto v) { return std::to_string(v); };
    // The failure text names the pop that ran short, which is not always the one called: pop_bool
    // reads through pop_uint8, and a varstr reads its count first and then its bytes. The 0xC8 and
    // the 0x81 at the top of the 64-bit value have their high bit set, so a signed reading would
    // show.
    return {
        {"pop_uint8", bytes({0xC8}), [=](sox::Unpack& u) { return numberOf(u.pop_uint8()); }, "200",
         std::bind(always, "pop_uint8: not enough data", _1)},
        {"pop_uint16", bytes({0x34, 0x12}), [=](sox::Unpack& u) { return numberOf(u.pop_uint16()); }, "4660",
         std::bind(always, "pop_uint16: not enough data", _1)},
        {"pop_uint32", bytes({0x78, 0x56, 0x34, 0x12}), [=](sox::Unpack& u) { return numberOf(u.pop_uint32()); },
         "305419896", std::bind(always, "pop_uint32: not enough data", _1)},
        {"pop_uint64", bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81}),
         [=](sox::Unpack& u) { return numberOf(u.pop_uint64()); }, std::to_string(0x8102030405060708ull),
         std::bind(always, "pop_uint64: not enough data", _1)},
        {"pop_bool", bytes({0x01}), [](sox::Unpack& u) { return std::string(u.pop_bool() ? "true" : "false"); }, "true",
         std::bind(always, "pop_uint8: not enough data", _1)},
        {"pop_fetch_ptr", "hello", [](sox::Unpack& u) { return std::string(u.pop_fetch_ptr(5), 5); }, "hello",
         std::bind(always, "pop_fetch_ptr: not enough data", _1)},
        {"pop_varstr", bytes({0x04, 0x00}) + "abcd", [](sox::Unpack& u) { return std::string(u.pop_varstr()); }, "abcd",
         [](std::size_t k) {
             // With 0 or 1 bytes the two-byte count is incomplete; from 2 on the count of 4 is
             // readable and its bytes are what is missing.
             return std::string(k < 2 ? "pop_uint16: not enough data" : "pop_fetch_ptr: not enough data");
         }},
        {"pop_varstr32", bytes({0x04, 0x00, 0x00, 0x00}) + "abcd",
         [](sox::Unpack& u) { return std::string(u.pop_varstr32()); }, "abcd",
         [](std::size_t k) {
             // The same split with a four-byte count: lengths 0 to 3 fail on the count, 4 to 7 on
             // the bytes.
             return std::string(k < 4 ? "pop_uint32: not enough data" : "pop_fetch_ptr: not enough data");
         }},
    };
}

TEST(UnpackPop, ReadsTheWholeEncodingAndConsumesIt) {
    for (const PopCase& c : popCases()) {
        SCOPED_TRACE(c.label);
        // The extra four bytes show that a pop stops at the end of its own encoding. The string is
        // a named local because the reader points into it.
        const std::string input = c.encoding + "tail";
        sox::Unpack u(input.data(), input.size());
        EXPECT_EQ(c.pop(u), c.value);
        EXPECT_EQ(u.remaining(), 4u);
        EXPECT_EQ(u.data(), input.data() + c.encoding.size());
    }
}

TEST(UnpackPop, EveryTruncationFailsWithItsTextAndConsumesNothing) {
    for (const PopCase& c : popCases()) {
        for (std::size_t k = 0; k < c.encoding.size(); ++k) {
            SCOPED_TRACE(std::string(c.label) + " over " + std::to_string(k) + " bytes");
            const std::string input = c.encoding.substr(0, k);
            sox::Unpack u(input.data(), input.size());
            EXPECT_EQ(thrownText<sox::UnpackError>([&] { c.pop(u); }), c.failureAt(k));
            // For a varstr cut to 3 bytes the count is read before the lack of data is found, so
            // it has to be given back for all 3 bytes to remain.
            EXPECT_EQ(u.remaining(), k);
            EXPECT_EQ(u.data(), input.data());
        }
    }
}

TEST(UnpackPop, HugeCountsFailWithoutWrapping) {
    struct Case {
        const char* label;
        std::string input;
        std::function<void(sox::Unpack&)> pop;
        const char* failure;
    };
    // Adding the count to a position or a pointer could wrap for the largest size, and 0x80000000
    // would be negative as a signed number; both must still compare as more than the bytes left.
    // Smaller counts, 4 with 3 bytes and 10 with 4, fail the same way.
    const std::vector<Case> cases = {
        {"varstr of the largest count", bytes({0xFF, 0xFF}) + "abc", [](sox::Unpack& u) { u.pop_varstr(); },
         "pop_fetch_ptr: not enough data"},
        {"varstr32 of the largest count", bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "abc",
         [](sox::Unpack& u) { u.pop_varstr32(); }, "pop_fetch_ptr: not enough data"},
        {"varstr32 of a count with the high bit set", bytes({0x00, 0x00, 0x00, 0x80}) + "abc",
         [](sox::Unpack& u) { u.pop_varstr32(); }, "pop_fetch_ptr: not enough data"},
        {"varstr32 one byte short", bytes({0x04, 0x00, 0x00, 0x00}) + "abc", [](sox::Unpack& u) { u.pop_varstr32(); },
         "pop_fetch_ptr: not enough data"},
        {"varstr with count 10 and 4 bytes", bytes({0x0A, 0x00}) + "abcd", [](sox::Unpack& u) { u.pop_varstr(); },
         "pop_fetch_ptr: not enough data"},
        {"fetch of the largest size", "abc",
         [](sox::Unpack& u) { u.pop_fetch_ptr(std::numeric_limits<std::size_t>::max()); },
         "pop_fetch_ptr: not enough data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sox::Unpack u(c.input.data(), c.input.size());
        EXPECT_EQ(thrownText<sox::UnpackError>([&] { c.pop(u); }), c.failure);
        // The whole input remains, count included, although the counts themselves were complete.
        EXPECT_EQ(u.remaining(), c.input.size());
    }
}

TEST(UnpackPop, AnyNonZeroByteReadsAsTrue) {
    struct Case {
        unsigned byte;
        bool expected;
    };
    // Writing produces only 00 and 01 for a bool, but reading is wider and takes every value other
    // than 0 as true.
    for (const Case& c : {Case{0x00, false}, Case{0x01, true}, Case{0x02, true}, Case{0x80, true}, Case{0xFF, true}}) {
        SCOPED_TRACE(c.byte);
        const std::string input = bytes({c.byte});
        sox::Unpack u(input.data(), input.size());
        EXPECT_EQ(u.pop_bool(), c.expected);
    }
}

TEST(UnpackPop, ReadsAFieldSequenceInOrder) {
    // The fields lie back to back, so the 32-bit value starts at offset 3 and the 64-bit one at
    // offset 11. Reads must work at such unaligned places.
    const std::string input = bytes({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x02, 0x00}) + "hi" +
                              bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    sox::Unpack u(input.data(), input.size());
    EXPECT_EQ(u.pop_uint8(), 0x01u);
    EXPECT_EQ(u.pop_uint16(), 0x1234u);
    EXPECT_EQ(u.pop_uint32(), 0x12345678u);
    EXPECT_EQ(u.pop_varstr(), "hi");
    EXPECT_EQ(u.pop_uint64(), 0x0102030405060708ull);
    EXPECT_TRUE(u.empty());
}

TEST(UnpackPop, StringsPointIntoTheInput) {
    const std::string input = bytes({0x03, 0x00}) + "abc";
    sox::Unpack u(input.data(), input.size());
    const std::string_view s = u.pop_varstr();
    // The view begins right behind the two count bytes in the input, which shows that nothing was
    // copied.
    EXPECT_EQ(s.data(), input.data() + 2);
    EXPECT_EQ(s.size(), 3u);
}

TEST(UnpackPop, EmptyStringsReadFromTheirCountAlone) {
    // Two zero bytes are the count of the varstr and four that of the varstr32, so both strings
    // are read without any bytes after their counts and the input is used up.
    const std::string input = bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    sox::Unpack u(input.data(), input.size());
    EXPECT_EQ(u.pop_varstr(), "");
    EXPECT_EQ(u.pop_varstr32(), "");
    EXPECT_TRUE(u.empty());
    EXPECT_EQ(thrownText<sox::UnpackError>([&] { u.pop_uint8(); }), "pop_uint8: not enough data");
}

TEST(UnpackErrors, AreCaughtAsTheirBases) {
    const std::string input = bytes({0x01, 0x02, 0x03});
    // Three bytes are one short of a 32-bit value. The same reader fails twice with the same text,
    // because a failed pop consumes nothing.
    sox::Unpack u(input.data(), input.size());
    try {
        u.pop_uint32();
        ADD_FAILURE() << "nothing thrown";
    } catch (const sox::PacketError& e) {
        EXPECT_NE(dynamic_cast<const sox::UnpackError*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const sox::PackError*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "pop_uint32: not enough data");
    }
    EXPECT_EQ(thrownText<std::runtime_error>([&] { u.pop_uint32(); }), "pop_uint32: not enough data");
    EXPECT_EQ(u.remaining(), 3u);
}

}  // namespace
