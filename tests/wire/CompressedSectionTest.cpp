#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "sox/CompressedSection.h"
#include "sox/Fields.h"
#include "sox/PacketError.h"

using wiretest::hex;
using wiretest::thrownText;

// ---- the largest single allocation while a probe is armed --------------------
// The operator new family of this test program is replaced so that a test can
// see how much one allocation asked for, whichever form the code under test
// uses. Every allocation still comes from malloc and goes back to free.
namespace {

bool g_probeArmed = false;
std::size_t g_largestAllocation = 0;

void* allocate(std::size_t n) noexcept {
    if (g_probeArmed && n > g_largestAllocation) g_largestAllocation = n;
    return std::malloc(n == 0 ? 1 : n);
}

void* allocateOrThrow(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}

class AllocationProbe {
public:
    AllocationProbe() {
        g_largestAllocation = 0;
        g_probeArmed = true;
    }
    ~AllocationProbe() { g_probeArmed = false; }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;
    std::size_t largest() const { return g_largestAllocation; }
};

}  // namespace

void* operator new(std::size_t n) { return allocateOrThrow(n); }
void* operator new[](std::size_t n) { return allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct Inner : sox::Message<Inner> {
    uint8_t kind = 0;
    uint32_t number = 0;
    std::string text;
    std::vector<uint32_t> values;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U8>("kind", &Inner::kind),
                               sox::field<sox::U32>("number", &Inner::number),
                               sox::field<sox::Str32>("text", &Inner::text),
                               sox::field<sox::Vec<sox::U32>>("values", &Inner::values));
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

// The stated length comes from the network: a section of a few dozen bytes
// that claims 4 GiB decodes as before and costs no more memory than its
// stream can inflate to.
TEST(CompressedSection, AClaimOfFourGibibytesAllocatesOnlyWhatTheStreamCanInflateTo) {
    const std::string stream = zlibStream(sox::packToString(sample()), 1);
    const std::string bytes = wire(0xFFFFFFFFu, stream);
    AllocationProbe probe;
    Section s = decode(bytes);
    EXPECT_EQ(s.toValue(), sample().toValue());
    EXPECT_EQ(s.plainLength, 0xFFFFFFFFu);
    EXPECT_LE(probe.largest(), stream.size() * 1032);
    EXPECT_LT(probe.largest(), std::size_t{1} << 20);
}

// The bound is not below what deflate can reach: ten million zero bytes
// compressed at the highest level (about 1027 to 1) still inflate in full.
TEST(CompressedSection, TheMostCompressibleStreamsStillInflateInFull) {
    Inner big;
    big.text.assign(10000000, '\0');
    const std::string plain = sox::packToString(big);
    const std::string stream = zlibStream(plain, 9);
    ASSERT_GT(plain.size(), stream.size() * 1000) << "the stream is not as dense as intended";
    for (uint32_t claimed : {static_cast<uint32_t>(plain.size()), 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        AllocationProbe probe;
        Section s = decode(wire(claimed, stream));
        EXPECT_EQ(s.text.size(), 10000000u);
        EXPECT_LE(probe.largest(), stream.size() * 1032);
    }
}
