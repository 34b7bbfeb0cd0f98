// The walks of a message's fields take the field list made at compile time:
// none of them calls fields() at run time. A fields() call left to run time
// builds the whole list (every field's name, member and meaning) at each
// walk, for every message and every entry of a list; it once made the
// favourite-list decode nearly twice as slow. The messages here count the
// calls of their fields() that run at run time, which a walk must not make.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "WireTestSupport.h"
#include "sox/Fields.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

using wiretest::thrownText;

namespace {

// The calls of a fields() below that ran at run time.
std::size_t g_runTimeCalls = 0;

constexpr void countRunTimeCall() {
    if (!std::is_constant_evaluated()) ++g_runTimeCalls;
}

struct Leaf : sox::Message<Leaf> {
    uint32_t id = 0;
    std::string name;
    static constexpr auto fields() {
        countRunTimeCall();
        return std::make_tuple(SOX_FIELD(id, sox::U32).doc("An id."), SOX_FIELD(name, sox::Str).doc("A name."));
    }
};

// Every kind of walk: runs of numbers before and after texts of both widths,
// a nested message, a list of them, a secret and an optional field.
struct Tree : sox::Message<Tree> {
    uint32_t sid = 0;
    bool limit = false;
    std::string name;
    std::string blob;
    uint16_t port = 0;
    Leaf leaf;
    std::vector<Leaf> leaves;
    std::string secret;
    uint32_t tail = 0;
    static constexpr auto fields() {
        countRunTimeCall();
        return std::make_tuple(SOX_FIELD(sid, sox::U32).doc("A channel."), SOX_FIELD(limit, sox::Bool).doc("A flag."),
                               SOX_FIELD(name, sox::Str).doc("A name."), SOX_FIELD(blob, sox::Str32).doc("Bytes."),
                               SOX_FIELD(port, sox::U16).doc("A port."), SOX_FIELD(leaf, sox::Msg).doc("One leaf."),
                               SOX_FIELD(leaves, sox::Vec<sox::Msg>).doc("The leaves."),
                               SOX_FIELD_FLAGS(secret, sox::kSecret, sox::Str32).doc("A secret."),
                               SOX_FIELD_FLAGS(tail, sox::kOptional, sox::U32).doc("An optional tail."));
    }
};

// A message whose base's fields come first.
struct Grown : sox::Message<Grown, Tree> {
    uint32_t extra = 0;
    static constexpr auto fields() {
        countRunTimeCall();
        return std::make_tuple(SOX_FIELD(extra, sox::U32).doc("One more."));
    }
};

Grown sample() {
    Grown m;
    m.sid = 0x01020304;
    m.limit = true;
    m.name = "name";
    m.blob = "blob";
    m.port = 80;
    m.leaf.id = 1;
    m.leaf.name = "one";
    for (uint32_t i = 0; i < 3; ++i) {
        Leaf l;
        l.id = 10 + i;
        l.name = "leaf " + std::to_string(i);
        m.leaves.push_back(l);
    }
    m.secret = "pass";
    m.tail = 7;
    m.extra = 9;
    return m;
}

struct Walk {
    const char* name;
    std::function<void()> run;
};

}  // namespace

TEST(FieldWalks, NoWalkCallsFieldsAtRunTime) {
    const Grown m = sample();
    const std::string body = sox::packToString(m);
    // Large enough that packToString marshals it through the buffer rather
    // than writing it in one pass.
    Grown large = sample();
    large.blob.assign(2 * PackBuffer::kBlockSize, 'b');
    const std::vector<Walk> walks = {
        {"marshal through a pack",
         [&] {
             PackBuffer buffer;
             sox::Pack pack(buffer);
             m.marshal(pack);
             EXPECT_EQ(std::string(buffer.data(), buffer.size()), body);
         }},
        {"marshal field by field", [&] { EXPECT_GT(sox::packToString(large).size(), large.blob.size()); }},
        {"pack exactly", [&] { EXPECT_EQ(sox::packToString(m), body); }},
        {"wire size", [&] { EXPECT_EQ(m.wireSize(), body.size()); }},
        {"unmarshal fresh",
         [&] {
             Grown out;
             sox::unpackFromString(out, body);
             EXPECT_EQ(sox::packToString(out), body);
         }},
        {"unmarshal reused",
         [&] {
             Grown out = sample();
             out.leaves.resize(5);
             sox::unpackFromString(out, body);
             EXPECT_EQ(sox::packToString(out), body);
         }},
        {"unmarshal a short body",
         [&] {
             Grown out;
             EXPECT_EQ(thrownText<sox::UnpackError>(
                           [&] { sox::unpackFromString(out, std::string_view(body).substr(0, body.size() - 5)); }),
                       "pop_uint32: not enough data");
         }},
        {"value and back",
         [&] {
             Grown out;
             out.fromValue(m.toValue());
             EXPECT_EQ(out.name, "name");
             EXPECT_EQ(out.leaves.size(), 3u);
         }},
        {"wipe secrets",
         [&] {
             Grown out = m;
             out.wipeSecrets();
             EXPECT_EQ(out.secret, "");
         }},
        {"field names", [&] { EXPECT_EQ(Tree::fieldNames().size(), 9u); }},
        {"field visitor",
         [&] {
             std::size_t n = 0;
             sox::forEachField<Tree>([&](const auto&) { ++n; });
             EXPECT_EQ(n, 9u);
         }},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        g_runTimeCalls = 0;
        walk.run();
        EXPECT_EQ(g_runTimeCalls, 0u) << "calls of fields() at run time";
    }
    // The counter counts: a call at run time is seen.
    g_runTimeCalls = 0;
    (void)Leaf::fields();
    EXPECT_EQ(g_runTimeCalls, 1u);
}
