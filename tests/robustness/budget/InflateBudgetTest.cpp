// What a server packet can make the module allocate, measured by this
// program's own operator new (AllocationMeter): compressed answers under the
// inflate budget, through onResponse of a logged-in module on the test host,
// and lists whose counts claim more than their bodies hold.
//
// Each packet is built before the meter starts; the meter sees only the
// call, everything the module (and the test host, while the call lasts)
// allocates for it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "replaced_new/AllocationMeter.h"
#include "logininfo/LInfoEvents.h"
#include "protocol/LInfoMiscMessages.h"
#include "module/ModuleFixture.h"
#include "sox/CompressedSection.h"
#include "sox/Inflater.h"
#include "sox/PacketError.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBudget = sox::zip::kDefaultInflateBudget;
// What a call may allocate besides the answer's own fields and its stream's
// copy: zlib's state and window, the message, log lines, the event.
constexpr std::size_t kSmall = kMiB;

std::string u32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}
std::string u16(uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

std::string section(uint32_t plainLength, const std::string& stream) {
    return u32(plainLength) + u32(static_cast<uint32_t>(stream.size())) + stream;
}

std::string deflated(const std::string& plain) {
    std::string out;
    EXPECT_TRUE(sox::zip::deflateBytes(plain, out));
    return out;
}

// A zlib stream of `mebibytes` MiB of zero bytes, built without deflating
// them all: one MiB deflated at level 9 and flushed in full (so that it
// refers to nothing before it) is repeated, then come an empty final block
// and the checksum of all the zeros.
std::string zeroBomb(uint64_t mebibytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string zeros(kMiB, '\0');
    const auto flushed = [&] {
        std::string out(compressBound(kMiB), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
        EXPECT_EQ(z.avail_in, 0u);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    std::string stream = flushed();  // the zlib header and the first MiB
    const std::string unit = flushed();
    deflateEnd(&z);
    stream.reserve(stream.size() + unit.size() * mebibytes + 6);
    for (uint64_t i = 1; i < mebibytes; ++i) stream += unit;
    stream += std::string("\x03\x00", 2);  // final block, fixed codes, no symbol but its end
    // Adler-32 of the zeros: the low sum stays 1, the high one gains 1 a byte.
    const uint32_t high = static_cast<uint32_t>((mebibytes * kMiB) % 65521);
    const uint32_t adler = (high << 16) | 1u;
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<char>(adler >> shift));
    return stream;
}

// A component listing (1962) whose encoding is `plainBytes` long: its text
// fills what the other fields leave, compressible or not.
std::string componentInfo(std::size_t plainBytes, bool compressible) {
    PZipComponentInfoBig m;
    m.first = 1;
    m.second = 7;
    m.values = {1, 2, 3};
    const std::size_t textBytes = plainBytes - (1 + 4 + 4 + 4 + 4 * m.values.size());
    m.text.resize(textBytes);
    std::mt19937 random(42);
    for (std::size_t i = 0; i < textBytes; i += 4) {
        const uint32_t r =
            compressible ? static_cast<uint32_t>(0x2e746e65 + (i / 4096) % 7) : static_cast<uint32_t>(random());
        std::memcpy(m.text.data() + i, &r, std::min<std::size_t>(4, textBytes - i));
    }
    const std::string plain = sox::packToString(m);
    EXPECT_EQ(plain.size(), plainBytes);
    return plain;
}

struct Outcome {
    std::string error;  // what() of the sox::UnpackError, or empty
    std::size_t largest = 0;
    std::size_t peakLive = 0;
    std::size_t total = 0;
};

// What the 14007 event carried: the text's size and a digest, not a copy,
// so that the host does not double what the meter sees.
struct ZipEvent {
    std::size_t textSize = 0;
    std::size_t textHash = 0;
    std::vector<uint32_t> values;
};
std::vector<ZipEvent> g_zipEvents;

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

}  // namespace

class InflateBudget : public ModuleTest {
protected:
    void SetUp() override {
        registerEventCopier(LInfoEvtZipComponentInfo::kId, [](const void* record) {
            const auto& r = *static_cast<const LInfoEvtZipComponentInfo*>(record);
            ZipEvent z;
            z.textSize = r.text->size();
            z.textHash = std::hash<std::string>{}(*r.text);
            z.values = *r.values;
            g_zipEvents.push_back(std::move(z));
            PostedEvent e;
            e.id = LInfoEvtZipComponentInfo::kId;
            return e;
        });
        g_zipEvents.clear();
        ModuleTest::SetUp();
        login();
    }

    // Delivers `body` to onResponse with the meter running for the call.
    Outcome deliver(uint32_t uri, const std::string& body) {
        host.clearRecords();
        g_zipEvents.clear();
        sox::BytesPacket packet(uri, 200, body);
        Outcome out;
        {
            AllocationMeter meter;
            try {
                module->onResponse(&packet);
            } catch (const sox::UnpackError& e) {
                out.error = e.what();
            }
            out.largest = meter.largest();
            out.peakLive = meter.peakLive();
            out.total = meter.total();
        }
        return out;
    }
};

// Plain lengths above the budget, stated by bombs that truly inflate to
// them: refused before anything is inflated or allocated. The meter sees
// only the error's text and the log line.
TEST_F(InflateBudget, ClaimsAboveTheBudgetAreRefusedWithoutAllocatingThem) {
    const std::string bomb4 = zeroBomb(4096);  // 4 GiB of zeros
    const std::string bomb1 = zeroBomb(1024);  // 1 GiB
    ASSERT_GT(bomb4.size(), 4000000u);
    ASSERT_LT(bomb4.size(), 4500000u);
    ASSERT_LT(bomb1.size(), 1200000u);
    struct Case {
        const char* label;
        uint32_t uri;
        std::string body;
    } cases[] = {
        {"1962, 4 GiB stated in a 4 MB stream", 1962, section(0xFFFFFFFFu, bomb4)},
        {"1962, 1 GiB stated in a 1 MB stream", 1962, section(1u << 30, bomb1)},
        {"1449, 4 GiB stated", 1449, section(0xFFFFFFFFu, bomb4)},
        {"1368, 1 GiB stated", 1368, section(1u << 30, bomb1)},
        {"1962, one byte past the budget", 1962, section(static_cast<uint32_t>(kBudget + 1), bomb1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome o = deliver(c.uri, c.body);
        EXPECT_EQ(o.error, "zip data over budget");
        EXPECT_TRUE(host.events.empty());
        EXPECT_LT(o.largest, 4096u);
        EXPECT_LT(o.total, 16384u) << "no stream copy, no zlib state, no area";
    }
}

// The bomb builder is right: a small one inflates, through zlib alone, to
// exactly its zeros (so the refusals above refuse real bombs).
TEST_F(InflateBudget, TheBombsAreRealStreams) {
    const std::string bomb = zeroBomb(3);
    std::string out(3 * kMiB + 1, 'x');
    uLongf size = static_cast<uLongf>(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bomb.data()),
                         static_cast<uLong>(bomb.size())),
              Z_OK);
    EXPECT_EQ(size, 3 * kMiB);
    EXPECT_EQ(out.substr(0, size), std::string(3 * kMiB, '\0'));
}

// Answers that truly inflate to just under the budget decode, each text
// inflated straight into its field: the largest allocation is the text,
// and the peak of the call is the answer's fields, its stream's copy and a
// small constant, within twice the budget. Streams that inflate to more
// than the budget stop at it.
TEST_F(InflateBudget, AnswersUpToTheBudgetInflateInPlace) {
    const std::string text = componentInfo(kBudget - 1, true);
    const std::string atBudget = componentInfo(kBudget, true);
    const std::string noise = componentInfo(kBudget - 1, false);
    PTemplateInfo templ;
    templ.text1.assign(65535, 'a');
    templ.text2.assign(65535, 'b');
    // A template answer (1449) holds at most 131 KB of fields; the rest of
    // a stream that inflates to the budget is inflated and dropped.
    std::string templPlain = sox::packToString(templ);
    templPlain.resize(kBudget - 1, '\0');
    struct Case {
        const char* label;
        uint32_t uri;
        const std::string* plain;
        std::size_t fields;  // the bytes of the decoded fields that the call keeps
    } cases[] = {
        {"1962, compressible text", 1962, &text, text.size()},
        {"1962, compressible text of exactly the budget", 1962, &atBudget, atBudget.size()},
        {"1962, incompressible text", 1962, &noise, noise.size()},
        {"1449, two full texts and bytes dropped", 1449, &templPlain, 2 * 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string body = section(static_cast<uint32_t>(c.plain->size()), deflated(*c.plain));
        const Outcome o = deliver(c.uri, body);
        EXPECT_EQ(o.error, "");
        ASSERT_EQ(host.events.size(), 1u);
        // Nothing inflated is larger than the budget; the one copy of the
        // stream is the size of the body the host holds already.
        EXPECT_LE(o.largest, std::max(kBudget, body.size()));
        EXPECT_LE(o.peakLive, 2 * kBudget + kSmall);
        // The fields, the stream's copy and a small constant: no area of
        // the inflated size besides the fields themselves.
        EXPECT_LE(o.peakLive, c.fields + body.size() + kSmall);
        if (c.uri == 1962) {
            PZipComponentInfoBig expected;
            sox::unpackFromString(expected, *c.plain);
            ASSERT_EQ(g_zipEvents.size(), 1u);
            EXPECT_EQ(g_zipEvents[0].textSize, expected.text.size());
            EXPECT_EQ(g_zipEvents[0].textSize, c.plain->size() - 25) << "the text is all but 25 bytes";
            EXPECT_EQ(g_zipEvents[0].textHash, std::hash<std::string>{}(expected.text));
            EXPECT_EQ(g_zipEvents[0].values, (std::vector<uint32_t>{1, 2, 3}));
            // The text's string is the largest block (or the stream's copy).
            const std::size_t streamCopy = body.size() - 8 + 1;
            EXPECT_EQ(o.largest, std::max(expected.text.size() + 1, streamCopy));
        } else {
            EXPECT_EQ(host.events[0].pointedTexts, (std::vector<std::string>{templ.text1, templ.text2}));
        }
        std::printf("[   INFO   ] %s: body %zu bytes, largest allocation %zu, peak %zu, total %zu\n", c.label,
                    body.size(), o.largest, o.peakLive, o.total);
    }
}

// A bomb that inflates past the budget, stated at the budget or below it,
// stops where its stated length ends: "unzip error", nothing posted, and
// nothing larger than the stated length allocated on the way.
TEST_F(InflateBudget, StreamsThatInflatePastTheBudgetStopAtIt) {
    const std::string bomb = zeroBomb(kBudget / kMiB + 1);
    for (uint32_t stated : {static_cast<uint32_t>(kBudget), static_cast<uint32_t>(kBudget / 2)}) {
        SCOPED_TRACE(stated);
        const Outcome o = deliver(1962, section(stated, bomb));
        EXPECT_EQ(o.error, "unzip error");
        EXPECT_TRUE(host.events.empty());
        EXPECT_LE(o.largest, stated);
        EXPECT_LE(o.peakLive, std::size_t{stated} + bomb.size() + kSmall);
    }
}

// The host changes the budget: lowered below an answer, the answer is
// refused with the budget's error and nothing is posted; raised again, the
// same answer is accepted.
TEST_F(InflateBudget, TheHostChangesTheBudget) {
    const std::string plain = componentInfo(3 * kMiB, true);
    const std::string body = section(static_cast<uint32_t>(plain.size()), deflated(plain));
    struct Case {
        const char* label;
        std::size_t budget;
        const char* error;
    } cases[] = {
        {"the default", kBudget, ""},
        {"lowered to 2 MiB", 2 * kMiB, "zip data over budget"},
        {"lowered to one byte less than the answer", plain.size() - 1, "zip data over budget"},
        {"raised to the answer", plain.size(), ""},
        {"raised to 256 MiB", 256 * kMiB, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BudgetScope scope(c.budget);
        const Outcome o = deliver(1962, body);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(host.events.size(), *c.error ? 0u : 1u);
        if (*c.error) {
            EXPECT_LT(o.total, 16384u);
        } else {
            ASSERT_EQ(g_zipEvents.size(), 1u);
            EXPECT_EQ(g_zipEvents[0].textSize, plain.size() - 25);
        }
    }
    EXPECT_EQ(sox::zip::inflateBudget(), kBudget);
}

// Lists, maps and property sets whose count claims far more entries than a
// 1 MiB body holds: refused, and the count reserves nothing: a list grows
// only with the entries read whole, so no allocation is larger than the
// body (a reservation from the count would have been 16 MiB for 46614's
// texts). A count the body could hold reserves that many entries and no
// more: never more than an honest body of this size decodes to.
TEST_F(InflateBudget, CountsReserveNoMoreThanTheBodyHolds) {
    const std::string filler(kMiB, '\x01');  // each string counts 257 bytes
    struct Case {
        const char* label;
        uint32_t uri;
        std::string body;
        std::size_t largestAtMost;
    } cases[] = {
        {"46614, 2^32-1 texts", 46614, u32(0xFFFFFFFFu) + filler, kMiB},
        {"46614, 2^31-1 texts", 46614, u32(0x7FFFFFFFu) + filler, kMiB},
        {"4870, 2^32-1 favourites", 4870, u32(0xFFFFFFFFu) + filler, kMiB},
        {"1144, a map of 2^32-1 pairs", 1144, u16(0) + u32(0xFFFFFFFFu) + filler, kMiB},
        {"18183, a property set of 2^32-1 keys", 18183, u32(0xFFFFFFFFu) + filler, kMiB},
        // As many texts as 1 MiB could hold if each were empty (2 bytes):
        // the reservation is that many strings, which the body, were it all
        // empty texts, would really decode to.
        {"46614, a count the body could hold", 46614, u32(static_cast<uint32_t>(kMiB / 2)) + filler,
         kMiB / 2 * sizeof(std::string)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome o = deliver(c.uri, c.body);
        EXPECT_NE(o.error, "");
        EXPECT_TRUE(host.events.empty());
        EXPECT_LE(o.largest, c.largestAtMost);
    }
    // And the honest body of that many empty texts decodes, into the same
    // reservation.
    const Outcome honest = deliver(46614, u32(static_cast<uint32_t>(kMiB / 2)) + std::string(kMiB, '\0') + u32(0));
    EXPECT_EQ(honest.error, "");
    EXPECT_EQ(honest.largest, kMiB / 2 * sizeof(std::string));
}
