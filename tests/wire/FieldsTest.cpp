/*
 * Checks the sox field layer from a message's fields() list to its wire bytes, its value tree and
 * its text dump. Small message types are packed with packToString and compared as hex, or decoded
 * with unpackFromString from handmade, cut or oversized bodies, and then their members or the
 * thrown text are compared. Everything, Item and their sample builders serve several groups, so a
 * change to one of them moves the expected bytes and texts elsewhere. Two tests install
 * replaced_new hooks, which are global, and must clear them again before the test ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "WireTestSupport.h"
#include "replaced_new/ReplacedNew.h"
#include "sox/Fields.h"
#include "sox/PacketError.h"

using wiretest::bytes;
using wiretest::hex;
using wiretest::thrownText;

namespace {

// The shortest wire form is 6 bytes: 4 for id and a 2-byte text count of zero. The capacity limit
// for a vector of messages further down depends on that size.
struct Item : sox::Message<Item> {
    uint32_t id = 0;
    std::string name;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(id, sox::U32), SOX_FIELD(name, sox::Str)); }
};

// One field of every wire kind, all mandatory.
struct Everything : sox::Message<Everything> {
    uint32_t level = 0;  // one byte on the wire, held wider
    uint16_t port = 0;
    uint32_t uid = 0;
    uint64_t stamp = 0;
    bool online = false;
    std::string nick;
    std::string blob;
    Item item;
    std::vector<uint32_t> sids;
    std::vector<Item> items;
    // std::map iterates in ascending key order, so the bytes written do not depend on the order of
    // insertion.
    std::map<uint32_t, uint32_t> counts;
    // kEverythingHex and the expected dump text follow this list, so a field added or moved here
    // needs the same change in both. No entry is optional, and the test on strict prefixes relies
    // on that.
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(level, sox::U8), SOX_FIELD(port, sox::U16), SOX_FIELD(uid, sox::U32),
                               SOX_FIELD(stamp, sox::U64), SOX_FIELD(online, sox::Bool), SOX_FIELD(nick, sox::Str),
                               SOX_FIELD(blob, sox::Str32), SOX_FIELD(item, sox::Msg),
                               SOX_FIELD(sids, sox::Vec<sox::U32>), SOX_FIELD(items, sox::Vec<sox::Msg>),
                               SOX_FIELD(counts, sox::Map<sox::U32, sox::U32>));
    }
};

// Numbers wider than a byte have differing bytes, so a wrong byte order or width changes the hex:
// port 0x1234 must come out as 34 12.
Everything sampleEverything() {
    Everything m;
    m.level = 200;
    m.port = 0x1234;
    m.uid = 0x01020304;
    m.stamp = 0x1122334455667788ull;
    m.online = true;
    m.nick = "ab";
    m.blob = "Z";
    m.item.id = 7;
    m.item.name = "i";
    m.sids = {1, 0x100};
    Item a;
    a.id = 2;
    a.name = "x";
    // The name of b stays empty, which puts a zero-length text at the end of a list element; on
    // the wire it is just the count 00 00.
    Item b;
    b.id = 3;
    m.items = {a, b};
    // Given with key 9 first, while the expected bytes have key 5 first, so the sorting is really
    // exercised.
    m.counts = {{9, 90}, {5, 50}};
    return m;
}

// Numbers are little-endian. A Str has a 2-byte count and a Str32 a 4-byte one, vectors and maps
// start with a 4-byte element count, and a nested message has no length of its own. The whole body
// is 81 bytes.
const std::string kEverythingHex =
    "c8 "                                                           // level
    "34 12 "                                                        // port
    "04 03 02 01 "                                                  // uid
    "88 77 66 55 44 33 22 11 "                                      // stamp
    "01 "                                                           // online
    "02 00 61 62 "                                                  // nick
    "01 00 00 00 5a "                                               // blob
    "07 00 00 00 01 00 69 "                                         // item, inline
    "02 00 00 00 01 00 00 00 00 01 00 00 "                          // sids
    "02 00 00 00 02 00 00 00 01 00 78 03 00 00 00 00 00 "           // items
    "02 00 00 00 05 00 00 00 32 00 00 00 09 00 00 00 5a 00 00 00";  // counts, ascending keys

TEST(FieldsMarshal, WritesEveryKindInDeclarationOrder) {
    EXPECT_EQ(hex(sox::packToString(sampleEverything())), kEverythingHex);
}

// Compares member by member instead of packing again, because a mistake made alike in writing and
// reading would cancel out in a comparison of bytes.
TEST(FieldsMarshal, ReadsBackWhatItWrote) {
    const Everything sent = sampleEverything();
    Everything got;
    sox::unpackFromString(got, sox::packToString(sent));
    EXPECT_EQ(got.level, 200u);
    EXPECT_EQ(got.port, 0x1234u);
    EXPECT_EQ(got.uid, 0x01020304u);
    EXPECT_EQ(got.stamp, 0x1122334455667788ull);
    EXPECT_TRUE(got.online);
    EXPECT_EQ(got.nick, "ab");
    EXPECT_EQ(got.blob, "Z");
    EXPECT_EQ(got.item.id, 7u);
    EXPECT_EQ(got.item.name, "i");
    EXPECT_EQ(got.sids, (std::vector<uint32_t>{1, 0x100}));
    ASSERT_EQ(got.items.size(), 2u);
    EXPECT_EQ(got.items[0].id, 2u);
    EXPECT_EQ(got.items[0].name, "x");
    EXPECT_EQ(got.items[1].id, 3u);
    EXPECT_EQ(got.items[1].name, "");
    EXPECT_EQ(got.counts, (std::map<uint32_t, uint32_t>{{5, 50}, {9, 90}}));
}

// The target starts with more than the body holds: four sids against two, and a key 77 that the
// body lacks. Decoding that appended or merged would leave some of these behind.
TEST(FieldsMarshal, UnmarshalReplacesContainerContents) {
    Everything got = sampleEverything();
    got.sids = {5, 6, 7, 8};
    got.counts[77] = 1;
    sox::unpackFromString(got, sox::packToString(sampleEverything()));
    EXPECT_EQ(got.sids, (std::vector<uint32_t>{1, 0x100}));
    EXPECT_EQ(got.counts.count(77), 0u);
}

// Holds only while all fields are mandatory: with an optional field at the end, the prefix that
// stops just before it would decode without an error. The loop runs from the empty body to one
// byte short of the full one.
TEST(FieldsMarshal, EveryStrictPrefixFailsToUnmarshal) {
    const std::string body = sox::packToString(sampleEverything());
    for (std::size_t k = 0; k < body.size(); ++k) {
        SCOPED_TRACE("prefix of " + std::to_string(k) + " bytes");
        Everything got;
        EXPECT_THROW(sox::unpackFromString(got, std::string_view(body).substr(0, k)), sox::UnpackError);
    }
}

// Item takes 7 of the 9 bytes: id 5, count 1 and the letter q. The two EE bytes stay unread and
// raise no error, so a longer body from a peer with more fields still decodes.
TEST(FieldsMarshal, BytesAfterTheLastFieldAreIgnored) {
    Item got;
    sox::unpackFromString(got, bytes({0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x71, 0xEE, 0xEE}));
    EXPECT_EQ(got.id, 5u);
    EXPECT_EQ(got.name, "q");
}

// ---- width of a field vs. its member ----------------------------------------

struct Narrow : sox::Message<Narrow> {
    // Both members are 32 bits wide while their kinds are U8 and U16; the kind alone decides how
    // many bytes travel, here 3 in total.
    uint32_t level = 0;
    uint32_t flags = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(level, sox::U8), SOX_FIELD(flags, sox::U16)); }
};

TEST(FieldsWidth, AMemberWiderThanItsKindTakesTheKindsWidth) {
    Narrow m;
    m.level = 0xFE;
    m.flags = 0xABCD;
    EXPECT_EQ(hex(sox::packToString(m)), "fe cd ab");
    Narrow got;
    // The top bit is set in both wire values, so a decoder that sign-extended would show it: 80
    // must become 0x80, and 01 80 must become 0x8001.
    sox::unpackFromString(got, bytes({0x80, 0x01, 0x80}));
    EXPECT_EQ(got.level, 0x80u);
    EXPECT_EQ(got.flags, 0x8001u);
}

// ---- containers with huge counts ------------------------------------------

struct Scalars : sox::Message<Scalars> {
    std::vector<uint32_t> v;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(v, sox::Vec<sox::U32>)); }
};

struct Records : sox::Message<Records> {
    std::vector<Item> v;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(v, sox::Vec<sox::Msg>)); }
};

// An element can be as small as its 2-byte count, which gives this type the loosest capacity limit
// of the three.
struct Strings : sox::Message<Strings> {
    std::vector<std::string> v;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(v, sox::Vec<sox::Str>)); }
};

// The count claims 0xFFFFFFFF elements, but only 7 bytes follow. Space may be reserved only for as
// many elements as those bytes could hold at their smallest wire size: 7/4 = 1 number, 7/6 = 1
// Item, 7/2 = 3 strings. Reserving by the count would ask for gigabytes before the first read
// fails.
TEST(FieldsContainers, AHugeVectorCountFailsWithoutReservingForIt) {
    const std::string body = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00});
    {
        SCOPED_TRACE("vector of uint32");
        Scalars got;
        // The first number is read from 4 of the 7 bytes; the second finds 3 left and fails.
        EXPECT_EQ(thrownText<sox::UnpackError>([&] { sox::unpackFromString(got, body); }),
                  "pop_uint32: not enough data");
        // Seven bytes remained after the count: room for one uint32 at most.
        EXPECT_LE(got.v.capacity(), 1u);
    }
    {
        SCOPED_TRACE("vector of messages");
        Records got;
        // The first Item reads id 1 and a text count of 2, with a single byte left for the text.
        EXPECT_THROW(sox::unpackFromString(got, body), sox::UnpackError);
        EXPECT_LE(got.v.capacity(), 1u);
    }
    {
        SCOPED_TRACE("vector of strings");
        Strings got;
        // The first string takes 3 bytes; the next count reads as 0x0200, or 512, with 2 bytes
        // left.
        EXPECT_THROW(sox::unpackFromString(got, body), sox::UnpackError);
        EXPECT_LE(got.v.capacity(), 3u);
    }
}

TEST(FieldsContainers, AnEmptyVectorIsItsCountAlone) {
    Scalars m;
    EXPECT_EQ(hex(sox::packToString(m)), "00 00 00 00");
    Scalars got;
    // Starts with one element, so the zero count has to clear the vector and not just add nothing.
    got.v = {1};
    sox::unpackFromString(got, bytes({0, 0, 0, 0}));
    EXPECT_TRUE(got.v.empty());
}

// Both maps get the same pairs and differ only in how a repeated key is settled. The default is
// that the last value wins; FirstWins has to be asked for.
struct Maps : sox::Message<Maps> {
    std::map<uint32_t, uint32_t> last;
    std::map<uint32_t, uint32_t> first;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(last, sox::Map<sox::U32, sox::U32>),
                               SOX_FIELD(first, sox::Map<sox::U32, sox::U32, sox::Repeat::FirstWins>));
    }
};

TEST(FieldsContainers, ARepeatedMapKeyKeepsTheLastOrTheFirstValue) {
    // Three pairs: 1 -> 10, 2 -> 30, 1 -> 20; the same for both maps.
    const std::string pairs = bytes({0x03, 0, 0, 0, 1,  0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 30, 0, 0, 0,  //
                                     1,    0, 0, 0, 20, 0, 0, 0});
    Maps got;
    // The body holds the pairs twice because the two maps are read one after the other. Key 1
    // arrives with 10 and then 20, so `last` ends with 20 and `first` keeps 10.
    sox::unpackFromString(got, pairs + pairs);
    EXPECT_EQ(got.last, (std::map<uint32_t, uint32_t>{{1, 20}, {2, 30}}));
    EXPECT_EQ(got.first, (std::map<uint32_t, uint32_t>{{1, 10}, {2, 30}}));
}

// One whole pair follows the count, so it is the key of the second pair that runs out of bytes.
// The failure is the ordinary short read, not an allocation error.
TEST(FieldsContainers, AHugeMapCountFailsCleanly) {
    Maps got;
    EXPECT_EQ(thrownText<sox::UnpackError>([&] {
                  sox::unpackFromString(got, bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0}));
              }),
              "pop_uint32: not enough data");
}

// ---- optional trailing fields -----------------------------------------------

struct WithTail : sox::Message<WithTail> {
    uint32_t uid = 0;
    // This default and the 99 below are visible marks: a field absent from the body keeps them,
    // which tells it apart from one decoded as empty or zero.
    std::string note = "unset";
    uint16_t extra = 99;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32), SOX_FIELD_FLAGS(note, sox::kOptional, sox::Str),
                               SOX_FIELD_FLAGS(extra, sox::kOptional, sox::U16));
    }
};

// Whether an optional field is present depends only on whether bytes remain when its turn comes;
// no flag on the wire says so. Leaving out `note` but sending `extra` is therefore impossible: the
// bytes of `extra` would be read as the count of `note`.
TEST(FieldsOptional, TrailingFieldsAreReadOnlyWhenBytesRemain) {
    struct Case {
        const char* label;
        std::string body;
        std::string note;
        uint16_t extra;
    };
    const std::string uid = bytes({0x05, 0, 0, 0});
    const std::vector<Case> cases = {
        {"neither present", uid, "unset", 99},
        {"first present", uid + bytes({0x02, 0x00}) + "hi", "hi", 99},
        {"both present", uid + bytes({0x02, 0x00}) + "hi" + bytes({0x07, 0x00}), "hi", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WithTail got;
        sox::unpackFromString(got, c.body);
        EXPECT_EQ(got.uid, 5u);
        EXPECT_EQ(got.note, c.note);
        EXPECT_EQ(got.extra, c.extra);
    }
}

// One leftover byte is enough to commit to reading an optional field, which must then be complete.
// The texts show which read ran short: the count (pop_uint16), the text's bytes (pop_fetch_ptr) or
// the number itself.
TEST(FieldsOptional, AStartedButShortOptionalFieldFails) {
    struct Case {
        const char* label;
        std::string body;
        const char* failure;
    };
    const std::string uid = bytes({0x05, 0, 0, 0});
    const std::vector<Case> cases = {
        {"one byte of the count", uid + bytes({0x02}), "pop_uint16: not enough data"},
        {"count without its bytes", uid + bytes({0x02, 0x00}) + "h", "pop_fetch_ptr: not enough data"},
        {"one byte of the last field", uid + bytes({0x00, 0x00, 0x07}), "pop_uint16: not enough data"},
        {"mandatory field short", bytes({0x05, 0}), "pop_uint32: not enough data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WithTail got;
        EXPECT_EQ(thrownText<sox::UnpackError>([&] { sox::unpackFromString(got, c.body); }), c.failure);
    }
}

struct Items : sox::Message<Items> {
    std::vector<Item> list;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(list, sox::Vec<sox::Msg>)); }
};

struct Tails : sox::Message<Tails> {
    std::vector<WithTail> list;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(list, sox::Vec<sox::Msg>)); }
};

// Elements are decoded over in place only where decoding sets all of them.
static_assert(sox::detail::kOverwrites<sox::Msg, Item>);
// Strings, containers and a nested Item do not rule out decoding in place, since a complete decode
// replaces the contents of each of them.
static_assert(sox::detail::kOverwrites<sox::Msg, Everything>);
static_assert(!sox::detail::kOverwrites<sox::Msg, WithTail>, "an optional field could keep an old value");

// Element i has id 100 + i and the prefix followed by i as its name, so itemsOf(2, "new ") gives
// 100 \"new 0\" and 101 \"new 1\".
Items itemsOf(std::size_t n, const std::string& prefix) {
    Items m;
    for (std::size_t i = 0; i < n; ++i) {
        m.list.push_back(Item{});
        m.list.back().id = static_cast<uint32_t>(100 + i);
        m.list.back().name = prefix + std::to_string(i);
    }
    return m;
}

// Turns each element into text such as 100:new 0, which gives the lists an equality and a readable
// failure message without one being declared for Item.
std::vector<std::string> shown(const std::vector<Item>& list) {
    std::vector<std::string> out;
    for (const Item& e : list) out.push_back(std::to_string(e.id) + ":" + e.name);
    return out;
}

// Runs each mix of held and decoded sizes, so the vector grows, shrinks, stays equal, fills from
// empty and is emptied. The reused vector must end like a fresh one even when decoding fails
// halfway.
TEST(FieldsContainers, AReusedVectorDecodesAsAFreshOneAndKeepsItsElements) {
    const std::string oldPrefix = "an old name long enough for the heap, number ";
    for (std::size_t before : {0u, 2u, 5u}) {
        for (std::size_t after : {0u, 2u, 4u}) {
            for (bool cut : {false, true}) {
                // With no elements the body is just the 4-byte count. Cutting it would test a
                // short count instead of a short element, and after - 1 below would wrap around.
                if (cut && after == 0) continue;
                SCOPED_TRACE(std::to_string(before) + " elements held, " + std::to_string(after) + " decoded" +
                             (cut ? ", the body cut inside the last" : ""));
                std::string body = sox::packToString(itemsOf(after, "new "));
                // The last name, such as \"new 3\", is 5 bytes long, so dropping 2 leaves its
                // count intact with 3 bytes behind it. The failure falls inside the last element.
                if (cut) body.resize(body.size() - 2);
                Items fresh;
                Items reused = itemsOf(before, oldPrefix);
                // The old name is too long for a string's inner buffer, so this points to the
                // heap. It stays the same if the vector grows and moves its strings, and changes
                // if the element is built anew.
                const char* firstText = before > 0 ? reused.list[0].name.data() : nullptr;
                if (cut) {
                    EXPECT_THROW(sox::unpackFromString(fresh, body), sox::UnpackError);
                    EXPECT_THROW(sox::unpackFromString(reused, body), sox::UnpackError);
                } else {
                    sox::unpackFromString(fresh, body);
                    sox::unpackFromString(reused, body);
                }
                EXPECT_EQ(shown(reused.list), shown(fresh.list));
                // Elements completed before the failure stay, and the one being read is dropped: 4
                // elements with the last one cut leave 3.
                EXPECT_EQ(fresh.list.size(), cut ? after - 1 : after);
                // Skipped when there was no first element before or there is none after; in both
                // cases no buffer could have been kept.
                if (firstText && !reused.list.empty()) {
                    EXPECT_EQ(reused.list[0].name.data(), firstText) << "the element's text keeps its buffer";
                }
            }
        }
    }
}

namespace {

// While it lives, every allocation through operator new fails.
class AllocationsFail {
public:
    // The hooks are global, so while this object lives even the test's own strings cannot be
    // allocated. Prepare whatever a check needs before creating it, and keep its scope small.
    AllocationsFail() { replaced_new::setHooks(&kHooks); }
    // Clears the hooks instead of restoring earlier ones, so objects of this class must not be
    // nested or mixed with another set of hooks.
    ~AllocationsFail() { replaced_new::setHooks(nullptr); }
    AllocationsFail(const AllocationsFail&) = delete;
    AllocationsFail& operator=(const AllocationsFail&) = delete;

private:
    // The first hook refuses by returning false, whatever the size. The table is static because
    // its address is handed over and must stay valid while the hooks are installed.
    static constexpr replaced_new::Hooks kHooks{[](std::size_t) noexcept { return false; }, nullptr, nullptr};
};

}  // namespace

// A text that needs more room than its member holds is built in the
// member's place: an allocation that fails leaves the member empty (and
// whole: it is decoded into, destroyed and read again), one that is not
// needed cannot fail.
TEST(FieldsText, AFailedAllocationLeavesTheTextEmptyAndTheMessageUsable) {
    // 40 characters are more than a string keeps inside itself in the common standard libraries,
    // so decoding into a short or empty member has to allocate.
    const std::string longName(40, 'n');
    Item source;
    source.id = 7;
    source.name = longName;
    const std::string body = sox::packToString(source);
    struct Case {
        const char* what;
        std::string held;
        // Whether the held text forces an allocation for the 40 characters: room for 20 does, room
        // for 64 does not.
        bool fails;
    } cases[] = {
        {"a short text held", "short", true},
        {"an empty text held", "", true},
        {"a text on the heap, with too little room, held", std::string(20, 'h'), true},
        {"a text with room enough held", std::string(64, 'o'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Item item;
        item.name = c.held;
        if (c.fails) {
            {
                // Limited to the one decode, so that the checks and the assignment after it can
                // allocate again.
                AllocationsFail failing;
                EXPECT_THROW(sox::unpackFromString(item, body), std::bad_alloc);
            }
            EXPECT_EQ(item.name, "");
            EXPECT_EQ(item.id, 7u) << "the fields before the text were read";
            item.name = "written again";
            EXPECT_EQ(item.name, "written again");
        } else {
            AllocationsFail failing;
            // No expectation is needed here: an exception thrown by this decode would itself fail
            // the test.
            sox::unpackFromString(item, body);
        }
        // Runs with allocation working again, on the same object, to show that neither the failed
        // decode nor the one in place left it damaged.
        sox::unpackFromString(item, body);
        EXPECT_EQ(item.name, longName);
    }
}

TEST(FieldsContainers, ElementsWithOptionalFieldsAreDecodedAfresh) {
    // One element whose optional fields are absent: they take their
    // defaults, whatever the element held before.
    Tails reused;
    // Two elements are held and one is decoded, so the first is a leftover whose old note and
    // extra could leak through if it were decoded in place.
    reused.list.resize(2);
    reused.list[0].note = "old";
    reused.list[0].extra = 1;
    // The body ends right after the uid, so both optional fields find no bytes left.
    sox::unpackFromString(reused, bytes({0x01, 0, 0, 0, 0x05, 0, 0, 0}));
    ASSERT_EQ(reused.list.size(), 1u);
    EXPECT_EQ(reused.list[0].uid, 5u);
    EXPECT_EQ(reused.list[0].note, "unset");
    EXPECT_EQ(reused.list[0].extra, 99);
}

// An empty note still costs its 2-byte count. Leaving it out would shift `extra` into its place,
// as a reader tells the fields apart by position alone.
TEST(FieldsOptional, OptionalFieldsAreAlwaysWritten) {
    WithTail m;
    m.uid = 1;
    m.note = "";
    m.extra = 2;
    EXPECT_EQ(hex(sox::packToString(m)), "01 00 00 00 00 00 02 00");
}

// ---- derived messages -------------------------------------------------------

struct ItemPlus : sox::Message<ItemPlus, Item> {
    // The list below names only what is added. Giving Item as the second template argument is what
    // brings in id and name, ahead of rank.
    uint8_t rank = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(rank, sox::U8)); }
};

// The dump is flat: id and name stand beside rank, with no nested record for the base. ItemAsField
// below shows the nested form.
TEST(FieldsDerived, BaseFieldsComeFirst) {
    ItemPlus m;
    m.id = 1;
    m.name = "n";
    m.rank = 9;
    const std::string body = sox::packToString(m);
    EXPECT_EQ(hex(body), "01 00 00 00 01 00 6e 09");
    EXPECT_EQ(sox::toText(m.toValue()), "{id=1, name=\"n\", rank=9}");
    ItemPlus got;
    sox::unpackFromString(got, body);
    EXPECT_EQ(got.id, 1u);
    EXPECT_EQ(got.name, "n");
    EXPECT_EQ(got.rank, 9u);
}

// A message that IS an Item but carries it as its first field, and the same
// fields as a message holding an Item member: the two must not differ on
// the wire or in dumps.
struct ItemAsField : sox::Message<ItemAsField, Item> {
    uint8_t rank = 0;
    std::string note;
    static constexpr auto fields() {
        // Listing the base here replaces the implicit base fields of ItemPlus: the Item part is
        // written once, and it appears in dumps and in fieldNames() under the name \"item\".
        return std::make_tuple(sox::baseField<sox::Msg, Item>("item"), SOX_FIELD(rank, sox::U8),
                               SOX_FIELD_FLAGS(note, sox::kOptional, sox::Str));
    }
};

// The reference for ItemAsField. Its names, kinds, flags and order must match that type's list, or
// the comparisons of bytes, values and names lose their meaning.
struct ItemHolder : sox::Message<ItemHolder> {
    Item item;
    uint8_t rank = 0;
    std::string note;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(item, sox::Msg), SOX_FIELD(rank, sox::U8),
                               SOX_FIELD_FLAGS(note, sox::kOptional, sox::Str));
    }
};

TEST(FieldsDerived, ABaseDeclaredAsAFieldTravelsAndShowsAsThatField) {
    ItemAsField m;
    m.id = 7;
    m.name = "n";
    m.rank = 9;
    m.note = "hi";
    ItemHolder h;
    h.item.id = 7;
    h.item.name = "n";
    h.rank = 9;
    h.note = "hi";

    const std::string body = sox::packToString(m);
    EXPECT_EQ(hex(body), "07 00 00 00 01 00 6e 09 02 00 68 69");
    EXPECT_EQ(body, sox::packToString(h));
    EXPECT_EQ(sox::toText(m.toValue()), "{item={id=7, name=\"n\"}, rank=9, note=\"hi\"}");
    EXPECT_EQ(m.toValue(), h.toValue());
    EXPECT_EQ(ItemAsField::minWireSize(), ItemHolder::minWireSize());
    const std::vector<const char*> names = ItemAsField::fieldNames();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (std::vector<std::string>{"item", "rank", "note"}));
    // The base part is the object itself, at its start: a reader of an Item
    // pointer sees the same fields.
    const Item* asItem = &m;
    EXPECT_EQ(static_cast<const void*>(asItem), static_cast<const void*>(&m));
    // The qualified call picks Item's own version and bypasses the virtual override, which would
    // give the whole derived message.
    EXPECT_EQ(sox::toText(asItem->Item::toValue()), "{id=7, name=\"n\"}");

    ItemAsField got;
    sox::unpackFromString(got, body);
    EXPECT_EQ(got.toValue(), m.toValue());
    // The optional field after the base part is read only when bytes remain.
    ItemAsField shortOne;
    // The Item part takes 7 bytes (4 + 2 + 1) and rank the eighth, so nothing is left for the
    // note. With 7 bytes the mandatory rank itself is missing, which is the failure checked next.
    sox::unpackFromString(shortOne, body.substr(0, 8));
    EXPECT_EQ(sox::toText(shortOne.toValue()), "{item={id=7, name=\"n\"}, rank=9, note=\"\"}");
    EXPECT_EQ(thrownText<sox::UnpackError>([&] { sox::unpackFromString(shortOne, body.substr(0, 7)); }),
              "pop_uint8: not enough data");

    ItemAsField set;
    // Takes a value made by the other type, which works because both trees hold the Item as a
    // record named \"item\".
    set.fromValue(h.toValue());
    EXPECT_EQ(set.id, 7u);
    EXPECT_EQ(set.name, "n");
    EXPECT_EQ(set.note, "hi");
}

// ---- value trees --------------------------------------------------------------

struct Login : sox::Message<Login> {
    uint32_t uid = 0;
    std::string password;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(uid, sox::U32), SOX_FIELD_FLAGS(password, sox::kSecret, sox::Str));
    }
};

// The secret flag affects the value tree, not the wire: the node exists and is marked, its bytes
// are empty, and the packed message still carries the 7 characters.
TEST(FieldsValue, ASecretFieldIsHiddenFromDumpsButStillSent) {
    Login m;
    m.uid = 100;
    m.password = "hunter2";
    const sox::Value v = m.toValue();
    const sox::Value* pw = v.find("password");
    ASSERT_NE(pw, nullptr);
    EXPECT_TRUE(pw->secret);
    EXPECT_EQ(pw->bytes, "");
    EXPECT_EQ(sox::toText(v), "{uid=100, password=<hidden>}");
    EXPECT_EQ(hex(sox::packToString(m)), "64 00 00 00 07 00 68 75 6e 74 65 72 32");
}

namespace {

// Set by the hook below when a block freed holds the secret's bytes (its
// tail: a copy overwritten from the start still holds that).
std::atomic<bool> g_secretFreed{false};
constexpr std::string_view kLongSecret = "a secret long enough to live on the heap, 0123456789";
// Leaves out the first 16 of the 52 characters, so the search looks for the 36 that start with
// \"ough to live\".
constexpr std::string_view kSecretTail = kLongSecret.substr(16);

}  // namespace

// An empty node in the tree does not prove that no copy was made on the way, so the blocks freed
// are searched for the secret's bytes. This catches a temporary that was filled and then dropped.
TEST(FieldsValue, ASecretIsNotCopiedIntoTheValue) {
    Login m;
    m.uid = 100;
    m.password = std::string(kLongSecret);
    static constexpr replaced_new::Hooks kHooks{
        nullptr, nullptr, [](void* data, std::size_t, std::size_t usable, uint64_t) noexcept {
            if (memmem(data, usable, kSecretTail.data(), kSecretTail.size()) != nullptr) g_secretFreed = true;
        }};
    g_secretFreed = false;
    // Installed only after the password is in place, so that blocks freed while building it are
    // not counted.
    replaced_new::setHooks(&kHooks);
    {
        // The inner scope destroys the value while the hook still watches, so a copy held by the
        // tree would be seen as well as one made along the way.
        const sox::Value v = m.toValue();
        EXPECT_EQ(sox::toText(v), "{uid=100, password=<hidden>}");
    }
    // Must come before m is destroyed: freeing the password's own buffer would otherwise set off
    // the hook.
    replaced_new::setHooks(nullptr);
    EXPECT_FALSE(g_secretFreed) << "a copy of the secret was made and freed";
}

// Numbers are shown in decimal, so port 0x1234 appears as 4660. Each map entry becomes a record
// with key and value, the same shape that fromValue expects back.
TEST(FieldsValue, DumpsEveryKindOnOneLine) {
    EXPECT_EQ(sox::toText(sampleEverything().toValue()),
              "{level=200, port=4660, uid=16909060, stamp=1234605616436508552, online=true, nick=\"ab\", "
              "blob=\"Z\", item={id=7, name=\"i\"}, sids=[1, 256], items=[{id=2, name=\"x\"}, {id=3, name=\"\"}], "
              "counts=[{key=5, value=50}, {key=9, value=90}]}");
}

// Nothing in Everything is marked secret, so the tree holds all of its data. For Login the round
// trip would lose the password, whose node is empty.
TEST(FieldsValue, FromValueRestoresWhatToValueGave) {
    const Everything sent = sampleEverything();
    Everything got;
    got.fromValue(sent.toValue());
    EXPECT_EQ(sox::packToString(got), sox::packToString(sent));
    EXPECT_EQ(got.toValue(), sent.toValue());
}

// Only fields named in the record are changed, and names the message does not know are skipped
// without an error. The remaining fields are compared by packing both messages.
TEST(FieldsValue, FromValueLeavesUnnamedFieldsAlone) {
    Everything got = sampleEverything();
    sox::Value v = sox::Value::record();
    v.add("uid", sox::Value::ofNumber(42));
    // Booleans travel in the tree as the numbers 0 and 1, so this is a valid false.
    v.add("online", sox::Value::ofNumber(0));
    v.add("unknown", sox::Value::ofBytes("ignored"));
    got.fromValue(v);
    EXPECT_EQ(got.uid, 42u);
    EXPECT_FALSE(got.online);
    Everything expected = sampleEverything();
    expected.uid = 42;
    expected.online = false;
    EXPECT_EQ(sox::packToString(got), sox::packToString(expected));
}

TEST(FieldsValue, FromValueOfTheWrongShapeThrows) {
    using sox::Value;
    // Wraps a value as the single field of a record, so that each case reaches the check of
    // exactly one field.
    const auto with = [](const char* name, Value fv) {
        Value v = Value::record();
        v.add(name, std::move(fv));
        return v;
    };
    const auto listOf = [](std::vector<Value> items) {
        Value v = Value::list();
        v.items = std::move(items);
        return v;
    };
    // A map entry lacking its value; it is refused with the same text as an entry that is not a
    // record at all.
    Value keyOnly = Value::record();
    keyOnly.add("key", Value::ofNumber(1));
    struct Case {
        const char* label;
        Value value;
        const char* failure;
    };
    // The limit on a number comes from the wire kind and not from the member: 256 would fit the
    // 32-bit `level`, yet it is refused because one byte is sent.
    const std::vector<Case> cases = {
        {"not a record", Value::ofNumber(1), "expected a record"},
        {"a list for a record", Value::list(), "expected a record"},
        {"bytes for a number", with("uid", Value::ofBytes("1")), "expected a number"},
        {"too big for one byte", with("level", Value::ofNumber(256)), "expected a number that fits the field"},
        {"too big for two bytes", with("port", Value::ofNumber(0x10000)), "expected a number that fits the field"},
        {"too big for four bytes", with("uid", Value::ofNumber(0x100000000ull)),
         "expected a number that fits the field"},
        {"bytes for a bool", with("online", Value::ofBytes("true")), "expected true or false"},
        {"a number other than 0 or 1 for a bool", with("online", Value::ofNumber(2)), "expected true or false"},
        {"a number for a string", with("nick", Value::ofNumber(1)), "expected a string"},
        {"a number for a varstr32", with("blob", Value::ofNumber(1)), "expected a string"},
        {"a number for a nested message", with("item", Value::ofNumber(1)), "expected a record"},
        {"a record for a vector", with("sids", Value::record()), "expected a list"},
        {"a wrong element", with("sids", listOf({Value::ofBytes("x")})), "expected a number"},
        {"a wrong message element", with("items", listOf({Value::ofNumber(1)})), "expected a record"},
        {"a number for a map", with("counts", Value::ofNumber(1)), "expected a list of {key, value}"},
        {"a map entry that is not a record", with("counts", listOf({Value::ofNumber(1)})),
         "expected a {key, value} record"},
        {"a map entry without its value", with("counts", listOf({keyOnly})), "expected a {key, value} record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Everything got;
        EXPECT_EQ(thrownText<std::invalid_argument>([&] { got.fromValue(c.value); }), c.failure);
    }
}

// ---- messages without declared fields ---------------------------------------

struct Empty : sox::Message<Empty> {
    // An empty tuple has to be returned explicitly; it packs to nothing and dumps as an empty
    // record.
    static constexpr auto fields() { return std::tuple<>(); }
};

TEST(FieldsEmpty, AMessageWithoutFieldsIsZeroBytes) {
    EXPECT_EQ(sox::packToString(Empty()), "");
    Empty got;
    sox::unpackFromString(got, "");
    EXPECT_EQ(sox::toText(got.toValue()), "{}");
}

// A message that writes its own marshal: the base class's defaults apply.
class Handwritten : public sox::Marshallable {
public:
    // The two bytes differ, so the raw dump shows the order on the wire: 0x0102 is written as 02
    // 01.
    uint16_t v = 0x0102;
    void marshal(sox::Pack& p) const override { p.push_uint16(v); }
    void unmarshal(sox::Unpack& u) override { v = u.pop_uint16(); }
};

// The expected text is compared letter by letter, spelling included.
TEST(MarshallableDefaults, TraceWritesTheFixedText) {
    std::ostringstream os;
    Handwritten().trace(os);
    EXPECT_EQ(os.str(), "trace Marshallable [ not immplement ]");
}

// Without a field list the default can only run marshal and hand over the resulting bytes, under
// the name \"raw\".
TEST(MarshallableDefaults, ValueIsTheRawBytes) {
    const sox::Value v = Handwritten().toValue();
    EXPECT_EQ(sox::toText(v), "{raw=\"\\x02\\x01\"}");
    const sox::Value* raw = v.find("raw");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->bytes, bytes({0x02, 0x01}));
}

// Even the object's own value is refused, since raw bytes cannot be assigned to named fields, and
// the member must keep what it had.
TEST(MarshallableDefaults, FromValueIsRefused) {
    Handwritten m;
    EXPECT_THROW(m.fromValue(m.toValue()), std::invalid_argument);
    EXPECT_EQ(m.v, 0x0102u);
}

}  // namespace

namespace {

// Runs of numbers and flags between texts, as the favourite-list entries
// have them, a text of each width, an optional text in the middle of a run
// and a nested message between runs.
struct Runs : sox::Message<Runs> {
    // The first run is sid, type and limit, 4 + 1 + 1 = 6 bytes up to the count of name. The test
    // on an oversized text count relies on these widths.
    uint32_t sid = 0;
    uint32_t type = 0;  // one byte on the wire
    bool limit = false;
    std::string name;
    std::string blob;
    uint16_t port = 0;
    Item item;
    uint64_t stamp = 0;
    // Optional but followed by the mandatory `last`. A body that ends just before this field skips
    // it and then fails at `last`, a case that a decoder working in runs could easily get wrong.
    std::string note = "unset";
    uint32_t last = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(type, sox::U8), SOX_FIELD(limit, sox::Bool),
                               SOX_FIELD(name, sox::Str), SOX_FIELD(blob, sox::Str32), SOX_FIELD(port, sox::U16),
                               SOX_FIELD(item, sox::Msg), SOX_FIELD(stamp, sox::U64),
                               SOX_FIELD_FLAGS(note, sox::kOptional, sox::Str), SOX_FIELD(last, sox::U32));
    }
};

Runs sampleRuns() {
    Runs m;
    m.sid = 0x01020304;
    m.type = 3;
    m.limit = true;
    m.name = "name";
    m.blob = "blob!";
    m.port = 0x1234;
    m.item.id = 7;
    m.item.name = "i";
    m.stamp = 0x1122334455667788ull;
    m.note = "n";
    m.last = 0xAABBCCDD;
    return m;
}

// Decodes the first k bytes of `body` into a fresh M, by the run decoder
// (unmarshal) or field by field; what it threw, the bytes left and the
// fields it set.
template <class M>
std::string decodePrefix(const std::string& body, std::size_t k, bool byRuns) {
    // Declared outside the lambda, like the reader below, so that both can still be inspected
    // after the decode has thrown.
    M m;
    sox::Unpack u(body.data(), k);
    const std::string thrown = thrownText<sox::UnpackError>([&] {
        if (byRuns)
            m.unmarshal(u);
        else
            M::template decodeOneByOneFrom<0>(u, m);
        // Success is also reported by throwing, so that finished and failed decodes give the same
        // kind of text to compare.
        throw sox::UnpackError("<decoded>");
    });
    // Three things are joined into one string: the error, the unread bytes and the fields set so
    // far. Two decoders match only if they stop at the same place with the same partial result.
    return thrown + " | " + std::to_string(u.remaining()) + " left | " + sox::toText(m.toValue());
}

template <class M>
void expectRunsAsFieldByField(const M& sample) {
    const std::string body = sox::packToString(sample);
    // Includes the full length, unlike the test on strict prefixes, so successful decodes are
    // compared too.
    for (std::size_t k = 0; k <= body.size(); ++k) {
        SCOPED_TRACE("prefix of " + std::to_string(k) + " bytes");
        EXPECT_EQ(decodePrefix<M>(body, k, true), decodePrefix<M>(body, k, false));
    }
    // The whole body decodes to the sample by both.
    EXPECT_EQ(decodePrefix<M>(body, body.size(), true),
              "<decoded> | 0 left | " + sox::toText(static_cast<const sox::Marshallable&>(sample).toValue()));
}

}  // namespace

// The three types cover different mixes: an optional text between runs, all kinds with containers,
// and two optional fields at the end.
TEST(FieldsRuns, EachPrefixFailsWhereTheFieldByFieldReadFailsWithTheSameBytesLeft) {
    {
        SCOPED_TRACE("Runs");
        expectRunsAsFieldByField(sampleRuns());
    }
    {
        SCOPED_TRACE("Everything");
        expectRunsAsFieldByField(sampleEverything());
    }
    {
        SCOPED_TRACE("WithTail");
        // The body is 12 bytes. Prefixes of 4 and 10 bytes end on field boundaries and decode with
        // defaults for what is missing, while the lengths between them fail inside the note.
        WithTail m;
        m.uid = 5;
        m.note = "tail";
        m.extra = 0x4242;
        expectRunsAsFieldByField(m);
    }
}

// Reading the run together with the text count after it could consume the count before the text is
// found too short. The reader must still stop in front of the count, as reading field by field
// does.
TEST(FieldsRuns, ATextCountPastTheBytesFailsAtTheTextAndLeavesItsCount) {
    // sid, type, limit, then a name count of 9 with 2 bytes after it.
    const std::string body = bytes({0x04, 0x03, 0x02, 0x01, 0x03, 0x01, 0x09, 0x00, 0x61, 0x62});
    Runs m;
    sox::Unpack u(body.data(), body.size());
    EXPECT_EQ(thrownText<sox::UnpackError>([&] { m.unmarshal(u); }), "pop_fetch_ptr: not enough data");
    // Of the 10 bytes, the run took 6, so the 2-byte count and the 2 letters remain.
    EXPECT_EQ(u.remaining(), 4u) << "the run before the text is read, the text's count is not";
    EXPECT_EQ(m.sid, 0x01020304u);
    EXPECT_EQ(m.type, 3u);
    EXPECT_TRUE(m.limit);
    EXPECT_EQ(m.name, "");
}
