/*
 * Tests the two packets that hand a received body to a message for decoding: one owns a copy of
 * the bytes, the other reads the caller's bytes in place. What they share is checked through the
 * common interface, once for each kind; what sets them apart is checked on the concrete types, by
 * changing the bytes afterwards and by counting allocations. The counting works only in an
 * executable whose operator new is the replaced one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WireTestSupport.h"
#include "replaced_new/AllocationMeter.h"
#include "replaced_new/ReplacedNew.h"
#include "sox/BorrowedPacket.h"
#include "sox/BytesPacket.h"
#include "sox/Fields.h"
#include "sox/PacketError.h"

using wiretest::bytes;
using wiretest::thrownText;

namespace {

// Six bytes on the wire, four for a and then two for b, so a body can run out in either field.
struct Pair : sox::Message<Pair> {
    uint32_t a = 0;
    uint16_t b = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(a, sox::U32), SOX_FIELD(b, sox::U16)); }
};

// Both packets a host may hand to onResponse, each made over `body`.
struct Kind {
    const char* label;
    // The string passed as the body must outlive the packet, because the borrowed kind keeps only
    // a view of it.
    std::function<std::unique_ptr<IProtoPacket>(uint32_t, uint32_t, const std::string&)> make;
};
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"BytesPacket",
         [](uint32_t uri, uint32_t code, const std::string& body) {
             return std::unique_ptr<IProtoPacket>(new sox::BytesPacket(uri, code, body));
         }},
        {"BorrowedPacket",
         [](uint32_t uri, uint32_t code, const std::string& body) {
             return std::unique_ptr<IProtoPacket>(new sox::BorrowedPacket(uri, code, body));
         }},
    };
    return all;
}

TEST(BytesPacket, DecodesTheWholeBodyIntoTheMessage) {
    const std::string body = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.label);
        const std::unique_ptr<IProtoPacket> packet = k.make(5126, 200, body);
        EXPECT_EQ(packet->getUri(), 5126u);
        EXPECT_EQ(packet->getResCode(), 200u);
        Pair got;
        packet->unmarshal(got);
        // The lowest byte comes first: 01 02 03 04 reads as 0x04030201, and the remaining 05 06 as
        // 0x0605.
        EXPECT_EQ(got.a, 0x04030201u);
        EXPECT_EQ(got.b, 0x0605u);
    }
}

TEST(BytesPacket, AShortBodyFails) {
    struct Case {
        const char* label;
        std::string body;
        std::string error;
    };
    // The error names the read that ran out. Three bytes fail in a; five bytes fill a and leave
    // one for b, which needs two.
    const std::vector<Case> cases = {
        {"empty", "", "pop_uint32: not enough data"},
        {"three bytes", bytes({0x01, 0x02, 0x03}), "pop_uint32: not enough data"},
        {"one byte short", bytes({0x01, 0x02, 0x03, 0x04, 0x05}), "pop_uint16: not enough data"},
    };
    for (const Kind& k : kinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.label) + ", " + c.label);
            const std::unique_ptr<IProtoPacket> packet = k.make(1, 200, c.body);
            Pair got;
            EXPECT_EQ(thrownText<sox::UnpackError>([&] { packet->unmarshal(got); }), c.error);
        }
    }
}

TEST(BorrowedPacket, ReadsTheBorrowedBytesInPlace) {
    std::string received = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    const sox::BorrowedPacket packet(2822, 404, received);
    EXPECT_EQ(packet.getUri(), 2822u);
    EXPECT_EQ(packet.getResCode(), 404u);
    EXPECT_EQ(packet.body().data(), received.data());
    EXPECT_EQ(packet.body().size(), received.size());
    // A change to the host's bytes is what the packet reads: they were not
    // copied.
    received[0] = 0x11;
    // Index 0 is the low byte of a and index 5 the high byte of b, hence 0x04030211 and 0x6605
    // below. Assigning by index leaves the string's buffer where the packet's view points.
    received[5] = 0x66;
    Pair got;
    packet.unmarshal(got);
    EXPECT_EQ(got.a, 0x04030211u);
    EXPECT_EQ(got.b, 0x6605u);
}

TEST(BorrowedPacket, TakesNoMemoryHoweverLongTheBody) {
    const std::string received(1u << 20, '\x5A');
    uint64_t allocations = 0;
    std::size_t asked = 0;
    {
        AllocationMeter meter;
        // With 0 no allocation is made to fail; the object serves purely as a counter for this
        // thread.
        replaced_new::FailNth counter(0);
        const sox::BorrowedPacket packet(4870, 200, received);
        Pair got;
        // Reads the first six bytes of the 1 MiB body; the unread rest is no error.
        packet.unmarshal(got);
        EXPECT_EQ(got.a, 0x5A5A5A5Au);
        // Copied out while both counters live, so that they can be checked after the scope has
        // ended them.
        allocations = counter.count();
        asked = meter.total();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(asked, 0u);
    // The owning packet copies the body: one allocation of its size.
    {
        // A scope of its own, since only one meter and one FailNth may live at a time; both start
        // again from zero.
        AllocationMeter meter;
        replaced_new::FailNth counter(0);
        const sox::BytesPacket packet(4870, 200, received);
        allocations = counter.count();
        asked = meter.total();
    }
    EXPECT_EQ(allocations, 1u);
    // The extra byte is the string's terminator: 1,048,576 + 1 bytes. The meter adds up the sizes
    // asked for, without the allocator's own header.
    EXPECT_EQ(asked, received.size() + 1);
}

TEST(BorrowedPacket, AViewOfNoBytesIsAnEmptyBody) {
    // A default string_view has a null data pointer as well as no length, so the shortage must be
    // found from the length, before any byte is read.
    const sox::BorrowedPacket packet(1, 200, std::string_view());
    EXPECT_TRUE(packet.body().empty());
    Pair got;
    EXPECT_EQ(thrownText<sox::UnpackError>([&] { packet.unmarshal(got); }), "pop_uint32: not enough data");
}

}  // namespace
