#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "replaced_new/AllocationMeter.h"
#include "sox/CompressedSection.h"
#include "sox/Fields.h"
#include "sox/PacketError.h"

using wiretest::hex;
using wiretest::thrownText;

namespace {

// Sets the inflate budget for a scope; the one before comes back after it.
class BudgetScope {
public:
    explicit BudgetScope(std::size_t bytes) : m_saved(sox::zip::inflateBudget()) { sox::zip::setInflateBudget(bytes); }
    ~BudgetScope() { sox::zip::setInflateBudget(m_saved); }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    std::size_t m_saved;
};

struct Inner : sox::Message<Inner> {
    uint8_t kind = 0;
    uint32_t number = 0;
    std::string text;
    std::vector<uint32_t> values;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(kind, sox::U8), SOX_FIELD(number, sox::U32), SOX_FIELD(text, sox::Str32),
                               SOX_FIELD(values, sox::Vec<sox::U32>));
    }
};
using Section = sox::CompressedSection<Inner>;

Inner sample() {
    Inner m;
    m.kind = 7;
    m.number = 0x01020304;
    m.text = "component text, component text, component text";
    m.values = {1, 2, 3};
    return m;
}

std::string zlibStream(const std::string& plain, int level) {
    std::string out(compressBound(plain.size()), '\0');
    uLongf size = out.size();
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                        plain.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

std::string zlibInflate(const std::string& stream, std::size_t capacity) {
    std::string out(capacity, '\0');
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                         stream.size()),
              Z_OK);
    out.resize(size);
    return out;
}

std::string le32(std::size_t v) {
    PackBuffer buffer;
    sox::Pack(buffer).push_uint32(static_cast<uint32_t>(v));
    return std::string(buffer.data(), buffer.size());
}

// The wire form of a section: plainLength, then the stream as varstr32.
std::string wire(uint32_t plainLength, const std::string& stream) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    pack.push_uint32(plainLength);
    pack.push_varstr32(stream.data(), stream.size());
    return pack.str();
}

Section decode(const std::string& bytes) {
    Section s;
    sox::unpackFromString(s, bytes);
    return s;
}

}  // namespace

TEST(CompressedSection, EncodesTheInnerEncodingCompressedAtLevelOneAndDecodesItBack) {
    Section section;
    static_cast<Inner&>(section) = sample();
    const std::string plain = sox::packToString(sample());
    const std::string bytes = sox::packToString(section);

    // uint32 plainLength, uint32 stream length, the stream; nothing else.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(hex(bytes.substr(0, 4)), hex(le32(plain.size())));
    const std::string stream = bytes.substr(8);
    EXPECT_EQ(hex(bytes.substr(4, 4)), hex(le32(stream.size())));
    EXPECT_EQ(stream, zlibStream(plain, 1));
    EXPECT_EQ(zlibInflate(stream, plain.size()), plain);

    Section back = decode(bytes);
    EXPECT_EQ(back.toValue(), sample().toValue()) << "a dump shows the inflated fields";
    EXPECT_EQ(back.plainLength, plain.size());
    EXPECT_EQ(back.compressed, stream);
    EXPECT_EQ(sox::packToString(back), bytes);
}

TEST(CompressedSection, BadSectionsFailWithTheirUnpackError) {
    const std::string plain = sox::packToString(sample());
    const std::string stream = zlibStream(plain, 1);
    std::string damaged = stream;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    std::string badChecksum = stream;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x01);
    const auto u32 = [](std::size_t v) { return static_cast<uint32_t>(v); };
    struct Case {
        const char* label;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty stream, before any inflation", wire(100, ""), "zip data is zero"},
        {"empty stream claiming nothing", wire(0, ""), "zip data is zero"},
        {"not a zlib stream", wire(100, "not a zlib stream"), "unzip error"},
        {"damaged deflate data", wire(u32(plain.size()), damaged), "unzip error"},
        {"damaged checksum", wire(u32(plain.size()), badChecksum), "unzip error"},
        {"stream cut short", wire(u32(plain.size()), stream.substr(0, stream.size() - 3)), "unzip error"},
        {"inflates to one byte more than stated", wire(u32(plain.size() - 1), stream), "unzip error"},
        {"inflates to more than a claim of zero", wire(0, stream), "unzip error"},
        {"inflated bytes too few for the inner fields", wire(u32(plain.size()), zlibStream(plain.substr(0, 3), 1)),
         "pop_uint32: not enough data"},
        {"section cut inside the stream", wire(u32(plain.size()), stream).substr(0, 10),
         "pop_fetch_ptr: not enough data"},
        {"section without its stream length", le32(plain.size()), "pop_uint32: not enough data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(thrownText<sox::UnpackError>([&] { decode(c.bytes); }), c.error);
    }
}

TEST(CompressedSection, DecodesFromTheBytesActuallyInflated) {
    const std::string plain = sox::packToString(sample());
    struct Case {
        const char* label;
        std::string inflated;
        uint32_t claimed;
    } cases[] = {
        {"exactly as stated", plain, static_cast<uint32_t>(plain.size())},
        {"shorter than stated", plain, static_cast<uint32_t>(plain.size() + 100)},
        {"bytes the inner message does not read", plain + "trailing", static_cast<uint32_t>(plain.size() + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Section s = decode(wire(c.claimed, zlibStream(c.inflated, 1)));
        EXPECT_EQ(s.toValue(), sample().toValue());
        EXPECT_EQ(s.plainLength, c.claimed);
    }
}

// The stated length comes from the network and may be anything up to 4 GiB:
// above the inflate budget it is refused before anything is allocated (the
// error's own text aside), whatever the stream holds; within it, the area a
// section grows to is never more than its stream can inflate to.
TEST(CompressedSection, AClaimAboveTheBudgetIsRefusedBeforeAnythingIsAllocated) {
    const std::string stream = zlibStream(sox::packToString(sample()), 1);
    EXPECT_EQ(sox::zip::inflateBudget(), std::size_t{64} << 20) << "the default budget";
    const uint32_t budget = static_cast<uint32_t>(sox::zip::inflateBudget());
    struct Case {
        const char* label;
        uint32_t claimed;
        const char* error;
    } cases[] = {
        {"4 GiB", 0xFFFFFFFFu, "zip data over budget"},
        {"1 GiB", 1u << 30, "zip data over budget"},
        {"one byte past the budget", budget + 1, "zip data over budget"},
        {"the budget itself", budget, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Packed before the meter starts: the packing buffer's block is not
        // the decode's.
        const std::string bytes = wire(c.claimed, stream);
        AllocationMeter probe;
        if (c.error) {
            EXPECT_EQ(thrownText<sox::UnpackError>([&] { decode(bytes); }), c.error);
            EXPECT_LT(probe.total(), 1024u) << "only the error's text";
        } else {
            Section s = decode(bytes);
            EXPECT_EQ(s.toValue(), sample().toValue());
            EXPECT_EQ(s.plainLength, c.claimed);
            EXPECT_LT(probe.largest(), std::size_t{64} << 10) << "the stream inflates to a few dozen bytes";
        }
    }
}

// A host may lower the budget (a bigger answer is then refused) or raise it
// (accepted again); the budget is read when a section starts inflating.
TEST(CompressedSection, TheBudgetIsTheHostsToChange) {
    Inner big = sample();
    big.text.assign(std::size_t{3} << 20, 'c');
    const std::string plain = sox::packToString(big);
    const std::string bytes = wire(static_cast<uint32_t>(plain.size()), zlibStream(plain, 1));
    struct Case {
        const char* label;
        std::size_t budget;
        bool accepted;
    } cases[] = {
        {"the default", sox::zip::kDefaultInflateBudget, true}, {"lowered to 1 MiB", std::size_t{1} << 20, false},
        {"lowered to one byte short", plain.size() - 1, false}, {"exactly the answer", plain.size(), true},
        {"raised to 1 GiB", std::size_t{1} << 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BudgetScope scope(c.budget);
        EXPECT_EQ(sox::zip::inflateBudget(), c.budget);
        if (c.accepted) {
            EXPECT_EQ(decode(bytes).text, big.text);
        } else {
            EXPECT_EQ(thrownText<sox::UnpackError>([&] { decode(bytes); }), "zip data over budget");
        }
    }
    EXPECT_EQ(sox::zip::inflateBudget(), sox::zip::kDefaultInflateBudget);
}

// A stream that truly inflates past the budget stops at the budget whatever
// it states: stated within the budget, it is refused as a stream that
// inflates to more than stated, and nothing larger than the stated length
// (or zlib's window of 32 KiB) was allocated on the way.
constexpr std::size_t kZlibWindow = std::size_t{32} << 10;

TEST(CompressedSection, AStreamThatInflatesPastTheBudgetStopsAtIt) {
    const std::size_t budget = std::size_t{1} << 20;
    BudgetScope scope(budget);
    Inner big;
    big.text.assign(budget, 'b');  // the encoding is 13 bytes longer
    const std::string stream = zlibStream(sox::packToString(big), 9);
    for (uint32_t claimed : {static_cast<uint32_t>(budget), static_cast<uint32_t>(budget - 100), 1000u}) {
        SCOPED_TRACE(claimed);
        AllocationMeter probe;
        EXPECT_EQ(thrownText<sox::UnpackError>([&] { decode(wire(claimed, stream)); }), "unzip error");
        EXPECT_LE(probe.largest(), std::max<std::size_t>(claimed, kZlibWindow));
        EXPECT_THROW(sox::zip::inflateBytes(stream, claimed), sox::UnpackError);
    }
}

// A text's length and a list's count inflated straight into their members
// are checked against what the stream may still inflate to before the
// member grows: a stream of a few dozen bytes (at most about 40 KiB
// inflated) that states a text of 32 MiB or a list of 8 Mi numbers fails
// with the error of the pop it stands for, and nothing larger than zlib's
// window is allocated. A count the stream holds exactly is read; one more
// fails.
TEST(CompressedSection, ACountTheStreamCannotHoldFailsBeforeItsMemberGrows) {
    const auto plainOf = [](uint32_t textLength, const std::string& text, uint32_t count,
                            const std::vector<uint32_t>& values) {
        std::string plain = "\x07" + le32(0x01020304) + le32(textLength) + text + le32(count);
        for (uint32_t v : values) plain += le32(v);
        return plain;
    };
    constexpr uint32_t kBig = std::size_t{32} << 20;
    struct Case {
        const char* label;
        std::string plain;
        const char* error;  // none: read, with values {4, 5, 6}
    } cases[] = {
        {"a text of 32 MiB in a short stream", plainOf(kBig, "abc", 3, {4, 5, 6}), "pop_fetch_ptr: not enough data"},
        {"a list of 8 Mi numbers in a short stream", plainOf(3, "abc", kBig / 4, {4, 5, 6}),
         "pop_uint32: not enough data"},
        {"a list of as many numbers as the stream holds", plainOf(3, "abc", 3, {4, 5, 6}), nullptr},
        {"a list of one number more than the stream holds", plainOf(3, "abc", 4, {4, 5, 6}),
         "pop_uint32: not enough data"},
    };
    const uint32_t stated = std::size_t{40} << 20;
    ASSERT_LE(stated, sox::zip::inflateBudget());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = wire(stated, zlibStream(c.plain, 9));
        ASSERT_LT(bytes.size(), 100u);
        AllocationMeter probe;
        if (c.error) {
            EXPECT_EQ(thrownText<sox::UnpackError>([&] { decode(bytes); }), c.error);
        } else {
            const Section s = decode(bytes);
            EXPECT_EQ(s.text, "abc");
            EXPECT_EQ(s.values, (std::vector<uint32_t>{4, 5, 6}));
        }
        EXPECT_LE(probe.largest(), kZlibWindow) << "the member grew before the stream was known to hold it";
    }
}

// The text is inflated straight into its string: the only large allocation
// is the string's own, one byte more than the text (its terminator), and
// nothing else of that size is allocated, so the inflated bytes are never
// copied.
TEST(CompressedSection, ATextIsInflatedStraightIntoItsString) {
    Inner big = sample();
    big.text.assign(std::size_t{8} << 20, 't');
    for (std::size_t i = 0; i < big.text.size(); i += 4099) big.text[i] = static_cast<char>('a' + i % 23);
    big.values.assign(std::size_t{1} << 20, 7);
    const std::string plain = sox::packToString(big);
    const std::string stream = zlibStream(plain, 1);
    const std::string bytes = wire(static_cast<uint32_t>(plain.size()), stream);
    AllocationMeter probe;
    Section s = decode(bytes);
    const std::size_t largest = probe.largest();
    const std::size_t total = probe.total();
    EXPECT_EQ(s.text, big.text);
    EXPECT_EQ(s.values, big.values);
    EXPECT_EQ(largest, big.text.size() + 1);
    // The text, the values, the stream's copy and zlib's state; no second
    // area of the inflated size.
    EXPECT_LT(total, big.text.size() + 1 + big.values.size() * 4 + stream.size() + (std::size_t{64} << 10));
}

// The bound is not below what deflate can reach: ten million zero bytes
// compressed at the highest level (about 1027 to 1) still inflate in full,
// into nothing larger than the text itself.
TEST(CompressedSection, TheMostCompressibleStreamsStillInflateInFull) {
    Inner big;
    big.text.assign(10000000, '\0');
    const std::string plain = sox::packToString(big);
    const std::string stream = zlibStream(plain, 9);
    ASSERT_GT(plain.size(), stream.size() * 1000) << "the stream is not as dense as intended";
    for (uint32_t claimed : {static_cast<uint32_t>(plain.size()), static_cast<uint32_t>(plain.size() + 4096)}) {
        SCOPED_TRACE(claimed);
        AllocationMeter probe;
        Section s = decode(wire(claimed, stream));
        EXPECT_EQ(s.text.size(), 10000000u);
        EXPECT_LE(probe.largest(), stream.size() * 1032);
        EXPECT_EQ(probe.largest(), big.text.size() + 1);
    }
}

// Inner messages of the other shapes: one with a list of nested messages
// and an optional field (read from one area once they come), and one whose
// base message comes first (read from one area as a whole).
struct Pair : sox::Message<Pair> {
    uint16_t key = 0;
    std::string value;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(key, sox::U16), SOX_FIELD(value, sox::Str)); }
};
struct WithTail : sox::Message<WithTail> {
    uint32_t number = 0;
    std::string text;
    std::vector<Pair> pairs;
    uint8_t flag = 0;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(number, sox::U32), SOX_FIELD(text, sox::Str),
                               SOX_FIELD(pairs, sox::Vec<sox::Msg>), SOX_FIELD_FLAGS(flag, sox::kOptional, sox::U8));
    }
};
struct Derived : sox::Message<Derived, Inner> {
    uint16_t extra = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(extra, sox::U16)); }
};

// Every cut of `plain` (and `plain` with bytes after it), inflated as a
// section, gives the fields or the error of the same bytes read whole.
template <class M>
void expectSameAsWholeArea(const M& message) {
    const std::string plain = sox::packToString(message);
    for (std::size_t cut = 0; cut <= plain.size() + 2; ++cut) {
        SCOPED_TRACE("inflated bytes: " + std::to_string(cut));
        const std::string inflated =
            cut <= plain.size() ? plain.substr(0, cut) : plain + std::string(cut - plain.size(), 'x');
        const std::string bytes = wire(static_cast<uint32_t>(inflated.size()), zlibStream(inflated, 1));
        M whole;
        const std::string expected = thrownText<sox::UnpackError>([&] { sox::unpackFromString(whole, inflated); });
        sox::CompressedSection<M> s;
        EXPECT_EQ(thrownText<sox::UnpackError>([&] { sox::unpackFromString(s, bytes); }), expected);
        if (expected == "<nothing thrown>") {
            EXPECT_EQ(s.toValue(), whole.toValue());
        }
    }
}

// Read as the stream inflates, the fields and errors are those of the whole
// inflated area read as before, for every cut of the inflated bytes and
// every shape of inner message.
TEST(CompressedSection, ReadingAsItInflatesGivesWhatTheWholeAreaGives) {
    {
        SCOPED_TRACE("fields read straight");
        expectSameAsWholeArea(sample());
    }
    {
        SCOPED_TRACE("a list of messages and an optional field");
        WithTail m;
        m.number = 9;
        m.text = "head";
        m.pairs = {{}, {}};
        m.pairs[0].key = 1;
        m.pairs[0].value = "one";
        m.pairs[1].key = 2;
        m.flag = 1;
        expectSameAsWholeArea(m);
    }
    {
        SCOPED_TRACE("a base message first");
        Derived m;
        static_cast<Inner&>(m) = sample();
        m.extra = 0x1234;
        expectSameAsWholeArea(m);
    }
}

// A short stream stating a large length: the area it inflates into is
// sized by what the stream can inflate to (1,032 bytes a stream byte), never
// by the stated length, whichever way the inner message is read (straight
// into its fields, from one area once a list of messages comes, as a whole
// after its base message) and for the bare inflation too. A stream of about
// 100 bytes stating the whole budget of 64 MiB allocates no block larger
// than about 100 KiB, and not 64 MiB in all.
TEST(CompressedSection, AShortStreamStatingALargeLengthAllocatesWhatItCanInflateTo) {
    const uint32_t stated = static_cast<uint32_t>(sox::zip::inflateBudget());
    ASSERT_EQ(stated, std::size_t{64} << 20);
    WithTail tail;
    tail.number = 5;
    tail.text = "a short text of a short stream";
    tail.pairs = {{}, {}};
    tail.pairs[0].key = 1;
    tail.pairs[0].value = "the first pair's value";
    Derived derived;
    static_cast<Inner&>(derived) = sample();
    const auto expectBounded = [&](const std::string& plain, const std::function<void(const std::string&)>& decodeIt) {
        const std::string stream = zlibStream(plain, 9);
        ASSERT_LT(stream.size(), 200u);
        const std::string bytes = wire(stated, stream);
        AllocationMeter probe;
        decodeIt(bytes);
        EXPECT_LE(probe.largest(), stream.size() * sox::zip::kMaxInflateRatio)
            << "a stream of " << stream.size() << " bytes stating " << stated;
        EXPECT_LT(probe.total(), stream.size() * sox::zip::kMaxInflateRatio + (std::size_t{128} << 10));
    };
    {
        SCOPED_TRACE("fields read straight");
        expectBounded(sox::packToString(sample()),
                      [](const std::string& bytes) { EXPECT_EQ(decode(bytes).toValue(), sample().toValue()); });
    }
    {
        SCOPED_TRACE("a list of messages, read from one area");
        expectBounded(sox::packToString(tail), [&](const std::string& bytes) {
            sox::CompressedSection<WithTail> s;
            sox::unpackFromString(s, bytes);
            EXPECT_EQ(s.toValue(), tail.toValue());
        });
    }
    {
        SCOPED_TRACE("a base message first, read as a whole");
        expectBounded(sox::packToString(derived), [&](const std::string& bytes) {
            sox::CompressedSection<Derived> s;
            sox::unpackFromString(s, bytes);
            EXPECT_EQ(s.toValue(), derived.toValue());
        });
    }
    {
        SCOPED_TRACE("the bare inflation");
        const std::string plain = sox::packToString(tail);
        const std::string stream = zlibStream(plain, 9);
        AllocationMeter probe;
        const sox::zip::Inflated out = sox::zip::inflateBytes(stream, stated);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data.get()), out.size), plain);
        EXPECT_LE(probe.largest(), stream.size() * sox::zip::kMaxInflateRatio);
    }
}
