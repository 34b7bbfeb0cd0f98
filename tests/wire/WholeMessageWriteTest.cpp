// A message is packed in one go (room for all of it first, then its fields
// written straight into the buffer) when it can be: the bytes, the errors
// and the buffer's growth are those of pushing its fields one by one.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "sox/Fields.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

using wiretest::hex;
using wiretest::thrownText;

namespace {

// Has a field of each fixed width used here and both string forms. An entry takes 20 bytes plus
// the lengths of name and note: 4 + 1 + 1 for the first three fields, 2 and 4 for the two counts,
// 8 for the stamp.
struct Entry : sox::Message<Entry> {
    uint32_t sid = 0;
    uint32_t kind = 0;  // one byte on the wire
    bool flag = false;
    std::string name;
    std::string note;
    uint64_t stamp = 0;
    static constexpr auto fields() {
        // The order of this list is the order on the wire. The descriptor, not the member's type,
        // sets the width, so the 32-bit kind goes out as one byte.
        return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(kind, sox::U8), SOX_FIELD(flag, sox::Bool),
                               SOX_FIELD(name, sox::Str), SOX_FIELD(note, sox::Str32), SOX_FIELD(stamp, sox::U64));
    }
};

// Covers the containers: a vector of messages, a map and a vector of numbers, each led by a
// four-byte count. The trailer comes last, so a wrong length anywhere before it would shift its
// bytes.
struct Listing : sox::Message<Listing> {
    uint16_t version = 0;
    std::vector<Entry> entries;
    std::map<uint16_t, std::string> props;
    std::vector<uint32_t> ids;
    uint32_t trailer = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(version, sox::U16), SOX_FIELD(entries, sox::Vec<sox::Msg>),
                               SOX_FIELD(props, sox::Map<sox::U16, sox::Str>), SOX_FIELD(ids, sox::Vec<sox::U32>),
                               SOX_FIELD(trailer, sox::U32));
    }
};

// A nested message that writes itself: reached through its virtual marshal.
class Handwritten : public sox::Marshallable {
public:
    uint16_t v = 0x0A0B;
    // The 0xEE belongs to no field, so its presence in the output proves that this method ran.
    void marshal(sox::Pack& p) const override { p.push_uint16(v).push_uint8(0xEE); }
    void unmarshal(sox::Unpack& u) override {
        v = u.pop_uint16();
        // The extra byte has to be read and dropped, or the field after this message would start
        // one byte early.
        u.pop_uint8();
    }
};

struct WithHandwritten : sox::Message<WithHandwritten> {
    uint32_t before = 0;
    Handwritten inner;
    uint32_t after = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(before, sox::U32), SOX_FIELD(inner, sox::Msg), SOX_FIELD(after, sox::U32));
    }
};

// Fixes at compile time which way each type is written. Without it the tests below could still
// pass while the path they are meant for was no longer taken.
static_assert(Listing::direct() && Entry::direct());
// One nested message with its own marshal is enough to rule out direct writing for the message
// around it.
static_assert(!WithHandwritten::direct());

// Values vary with the index so that swapped or repeated entries show. The kind stays below 256 to
// survive its single byte, and two of every three notes are empty, as is one value in props.
Listing sample(std::size_t entries, std::size_t nameLength = 5) {
    Listing l;
    l.version = 0x0102;
    for (std::size_t i = 0; i < entries; ++i) {
        Entry e;
        e.sid = static_cast<uint32_t>(1000 + i);
        e.kind = static_cast<uint32_t>(i % 256);
        e.flag = i % 2 == 1;
        e.name = std::string(nameLength, static_cast<char>('a' + i % 26));
        e.note = i % 3 == 0 ? "note" : "";
        e.stamp = 0x1122334455667788ull + i;
        l.entries.push_back(e);
    }
    l.props = {{1, "one"}, {300, ""}, {65535, "last"}};
    l.ids = {7, 8, 9};
    l.trailer = 0xDEADBEEF;
    return l;
}

// The same fields pushed one at a time.
std::string pushed(const Listing& l) {
    PackBuffer buffer;
    sox::Pack p(buffer);
    p.push_uint16(l.version).push_uint32(static_cast<uint32_t>(l.entries.size()));
    for (const Entry& e : l.entries) {
        // The cast matches the one-byte descriptor of kind.
        p.push_uint32(e.sid).push_uint8(static_cast<uint8_t>(e.kind)).push_bool(e.flag);
        p.push_varstr(e.name).push_varstr32(e.note).push_uint64(e.stamp);
    }
    p.push_uint32(static_cast<uint32_t>(l.props.size()));
    // The map is walked in ascending key order, which is the order expected on the wire.
    for (const auto& [k, v] : l.props) p.push_uint16(k).push_varstr(v);
    p.push_uint32(static_cast<uint32_t>(l.ids.size()));
    for (uint32_t id : l.ids) p.push_uint32(id);
    p.push_uint32(l.trailer);
    return p.str();
}

TEST(WholeMessageWrite, BytesAreThoseOfPushingEachField) {
    for (std::size_t n : {0u, 1u, 3u, 500u}) {
        SCOPED_TRACE(n);
        const Listing l = sample(n);
        EXPECT_EQ(sox::packToString(l), pushed(l));
        // wireSize must agree with the bytes really written, since room for the whole message is
        // made before its fields are.
        EXPECT_EQ(l.wireSize(), pushed(l).size());
        Listing back;
        sox::unpackFromString(back, sox::packToString(l));
        // The comparison is made on the value trees, which cover the fields of the nested entries
        // as well.
        EXPECT_EQ(back.toValue(), l.toValue());
    }
}

TEST(WholeMessageWrite, AppendsAfterWhatTheBufferHolds) {
    const Listing l = sample(2);
    PackBuffer buffer;
    ASSERT_TRUE(buffer.append("head", 4));
    // Two zero bytes are reserved behind "head", so the message starts at position 6 and str()
    // leaves those six bytes out.
    sox::Pack pack(buffer, 2);
    l.marshal(pack);
    EXPECT_EQ(pack.str(), pushed(l));
    EXPECT_EQ(std::string(buffer.data(), 6), std::string("head\0\0", 6));
}

TEST(WholeMessageWrite, TakesTheBlocksThatGrowingBlockByBlockWouldEndWith) {
    for (std::size_t n : {1u, 700u, 1500u, 5000u}) {
        SCOPED_TRACE(n);
        const Listing l = sample(n, 20);
        PackBuffer buffer;
        sox::Pack pack(buffer);
        l.marshal(pack);
        const std::size_t size = pack.size();
        // This is the size divided by the block size, rounded up. With 700 entries the message has
        // 28985 bytes and takes 2 blocks, so making room in one step must not take more than
        // needed.
        EXPECT_EQ(buffer.blocks(), (size + PackBuffer::kBlockSize - 1) / PackBuffer::kBlockSize);
    }
}

TEST(WholeMessageWrite, AValueTooLongFailsWhereThePushWouldWithTheFieldsBeforeItWritten) {
    Listing l = sample(3);
    // The second of three entries is the faulty one, so there are complete fields before it and an
    // unwritten entry after it.
    l.entries[1].name.assign(65536, 'x');
    PackBuffer buffer;
    sox::Pack pack(buffer);
    EXPECT_EQ(thrownText<sox::PackError>([&] { l.marshal(pack); }), "push_varstr: varstr too big");
    // Everything up to the long name: the version, the count, the first
    // entry and the second entry's sid, kind and flag.
    Listing head;
    head.version = l.version;
    head.entries = {l.entries[0]};
    // Keeps the version, the entry count and the first entry, and cuts off what follows them in
    // the shorter listing.
    std::string expected = pushed(head).substr(0, 2 + 4 + l.entries[0].wireSize());
    // The helper listing has one entry, but the failed message had already announced three.
    expected.replace(2, 4, std::string("\x03\x00\x00\x00", 4));
    // 1001 is 0x3E9, hence e9 03 00 00, followed by kind 1 and flag 1. The count of the long name
    // is not among the bytes, and what was written before the failure is not taken back.
    expected += std::string("\xE9\x03\x00\x00\x01\x01", 6);
    EXPECT_EQ(hex(pack.str()), hex(expected));
}

TEST(WholeMessageWrite, ANestedMessageThatWritesItselfIsStillCalled) {
    WithHandwritten m;
    m.before = 1;
    m.after = 2;
    // The three bytes in the middle are 0x0A0B in little-endian order and the extra 0xEE.
    EXPECT_EQ(hex(sox::packToString(m)), "01 00 00 00 0b 0a ee 02 00 00 00");
    WithHandwritten back;
    sox::unpackFromString(back, sox::packToString(m));
    EXPECT_EQ(back.inner.v, 0x0A0B);
    // Comes out right only if the nested unmarshal consumed exactly its three bytes.
    EXPECT_EQ(back.after, 2u);
}

}  // namespace
