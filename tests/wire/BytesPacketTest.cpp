/*
 * Checks that a BytesPacket keeps its uri and result code and decodes its body into a message, or
 * throws when the body is too short.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "WireTestSupport.h"
#include "sox/BytesPacket.h"
#include "sox/Fields.h"
#include "sox/PacketError.h"

using wiretest::bytes;
using wiretest::thrownText;

namespace {

struct Pair : sox::Message<Pair> {
    uint32_t a = 0;
    uint16_t b = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(a, sox::U32), SOX_FIELD(b, sox::U16)); }
};

TEST(BytesPacket, DecodesTheWholeBodyIntoTheMessage) {
    const sox::BytesPacket packet(5126, 200, bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    EXPECT_EQ(packet.getUri(), 5126u);
    EXPECT_EQ(packet.getResCode(), 200u);
    Pair got;
    const IProtoPacket& asHost = packet;
    asHost.unmarshal(got);
    // Little-endian: the first four bytes 01 02 03 04 read as 0x04030201, the last two as 0x0605.
    EXPECT_EQ(got.a, 0x04030201u);
    EXPECT_EQ(got.b, 0x0605u);
}

TEST(BytesPacket, AShortBodyFails) {
    // Four of the five bytes go to a, which leaves one for the two-byte b.
    const sox::BytesPacket packet(1, 200, bytes({0x01, 0x02, 0x03, 0x04, 0x05}));
    Pair got;
    EXPECT_EQ(thrownText<sox::UnpackError>([&] { packet.unmarshal(got); }), "pop_uint16: not enough data");
}

}  // namespace
