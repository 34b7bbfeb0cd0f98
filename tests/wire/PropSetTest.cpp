/*
 * Checks PropSet, a set of values under 16-bit keys, both as a wire message and as a store of
 * numbers and text. On the wire it is a four-byte count followed by key and varstr pairs, and in
 * memory the values are byte strings that the number and text methods convert on the way in and
 * out. Reading falls back to a default for an absent key and does not add that key. The trace
 * tests cover its readable dump to a stream.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "sox/PacketError.h"
#include "sox/PropSet.h"

using wiretest::bytes;
using wiretest::hex;

namespace {

TEST(PropSetWire, PairsGoInAscendingKeyOrder) {
    // Keys are set out of order and still written by numeric value: 1, then 0x0102, then 0xFFFF.
    // Each is little-endian, so 0x0102 appears as 02 01.
    PropSet p;
    p.set(0x0102, "x");
    p.set(1, "ab");
    p.set(0xFFFF, "");
    EXPECT_EQ(hex(sox::packToString(p)), "03 00 00 00 01 00 02 00 61 62 02 01 01 00 78 ff ff 00 00");
}

TEST(PropSetWire, AnEmptySetIsItsCountAlone) { EXPECT_EQ(hex(sox::packToString(PropSet())), "00 00 00 00"); }

TEST(PropSetWire, ARepeatedKeyKeepsTheValueReadLast) {
    PropSet got;
    // The count of 2 is the number of pairs to read, not of distinct keys: both pairs carry key
    // 257, and one entry remains.
    sox::unpackFromString(got, bytes({0x02, 0, 0, 0, 0x01, 0x01, 0x01, 0x00, 'a', 0x01, 0x01, 0x01, 0x00, 'b'}));
    ASSERT_EQ(got.props.size(), 1u);
    EXPECT_EQ(got.get(257), "b");
}

TEST(PropSetWire, EveryStrictPrefixFailsToUnmarshal) {
    PropSet p;
    p.set(1, "one");
    p.set(2, "");
    const std::string body = sox::packToString(p);
    // The body has 15 bytes, 4 of count, 7 for the first pair and 4 for the second. Even the
    // longest prefix fails, since it cuts the zero length of the empty value in half. A new set
    // for each prefix keeps entries of one attempt out of the next.
    for (std::size_t k = 0; k < body.size(); ++k) {
        SCOPED_TRACE("prefix of " + std::to_string(k) + " bytes");
        PropSet got;
        EXPECT_THROW(sox::unpackFromString(got, std::string_view(body).substr(0, k)), sox::UnpackError);
    }
    PropSet got;
    sox::unpackFromString(got, body);
    EXPECT_EQ(got.props, p.props);
}

TEST(PropSetWire, StandsAsAFieldOfAnotherMessage) {
    struct Holder : sox::Message<Holder> {
        uint32_t sid = 0;
        PropSet info;
        static constexpr auto fields() { return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(info, sox::Msg)); }
    };
    Holder m;
    m.sid = 100;
    m.info.set(257, "abc");
    const std::string body = sox::packToString(m);
    // The nested set follows sid directly, with no length of its own around it: its count 1, key
    // 257 as 01 01, then length 3 and the text.
    EXPECT_EQ(hex(body), "64 00 00 00 01 00 00 00 01 01 03 00 61 62 63");
    EXPECT_EQ(sox::toText(m.toValue()), "{sid=100, info={props=[{key=257, value=\"abc\"}]}}");
    Holder got;
    sox::unpackFromString(got, body);
    EXPECT_EQ(got.info.get(257), "abc");
}

TEST(PropSetNumber, ReadsTheLeadingDecimalDigits) {
    struct Case {
        const char* value;
        uint32_t expected;
    };
    // Reading stops at the first character that is not a digit, and leading spaces or signs are
    // not skipped. Values past 32 bits wrap instead of stopping at the maximum: 4294967297 is 2^32
    // + 1 and reads as 1.
    const std::vector<Case> cases = {
        {"0", 0},
        {"7", 7},
        {"007", 7},
        {"12abc", 12},
        {"12 34", 12},
        {"", 0},
        {"abc", 0},
        {" 5", 0},
        {"-5", 0},
        {"+5", 0},
        {"4294967295", 4294967295u},
        {"4294967296", 0},
        {"4294967297", 1},
        {"99999999999999999999", 1661992959u},
        {"1.5", 1},
        {"\x00"
         "5",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        PropSet p;
        p.set(9, c.value);
        // 77 is not among the expected values, so this shows that a key with unreadable text gives
        // 0; the default is for an absent key.
        EXPECT_EQ(p.getNumber(9, 77), c.expected);
        EXPECT_EQ(PropSet::readNumber(c.value), c.expected);
    }
}

TEST(PropSetNumber, AnAbsentKeyReadsAsTheDefault) {
    PropSet p;
    p.set(1, "0");
    EXPECT_TRUE(p.has(1));
    EXPECT_FALSE(p.has(2));
    EXPECT_EQ(p.getNumber(1, 77), 0u);
    EXPECT_EQ(p.getNumber(2, 77), 77u);
    EXPECT_EQ(p.getNumber(2), 0u);
    EXPECT_EQ(p.get(2), "");
    // Asked again after the reads, which must not have created an entry for the key.
    EXPECT_FALSE(p.has(2));
}

TEST(PropSetNumber, WritesDecimalText) {
    PropSet p;
    p.setNumber(1, 0);
    p.setNumber(2, 4294967295u);
    p.setNumber(3, 100);
    EXPECT_EQ(p.get(1), "0");
    EXPECT_EQ(p.get(2), "4294967295");
    EXPECT_EQ(p.get(3), "100");
}

TEST(PropSetText, ConvertsBetweenUtf16AndTheNetworkForm) {
    PropSet p;
    p.setText(1, u"caf\u00E9 \u4E2D");
    EXPECT_EQ(p.get(1), "caf\xC3\xA9 \xE4\xB8\xAD");
    EXPECT_EQ(p.getText(1), u"caf\u00E9 \u4E2D");
    // A lead byte without its continuation is not valid UTF-8 and reads as the replacement
    // character instead of failing.
    p.set(2, "\xC3");
    EXPECT_EQ(p.getText(2), u"\uFFFD");
    EXPECT_EQ(p.getText(3), u"");
}

TEST(PropSetTrace, WritesOneLinePerEntryWithTheKeyInHex) {
    PropSet p;
    p.set(257, "abc");
    p.set(1, "x");
    p.set(0xABCD, "");
    p.set(0, "zero");
    std::ostringstream os;
    // The number written afterwards comes out as 255 and not ff, so trace must put the stream back
    // to decimal after its hex keys.
    p.trace(os) << 255;
    EXPECT_EQ(os.str(), "(0,zero)\n(1,x)\n(101,abc)\n(abcd,)\n255");
}

TEST(PropSetTrace, AnEmptySetWritesNothing) {
    std::ostringstream os;
    PropSet().trace(os);
    EXPECT_EQ(os.str(), "");
}

TEST(PropSetTrace, ValuesAreWrittenAsTheirBytes) {
    PropSet p;
    // The length is given because the value holds a zero byte, which must reach the stream like
    // any other; key 16 is written as 10.
    p.set(16, std::string("a\0b", 3));
    std::ostringstream os;
    p.trace(os);
    EXPECT_EQ(os.str(), std::string("(10,a\0b)\n", 9));
}

}  // namespace
