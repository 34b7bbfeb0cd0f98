// The client's limits, each at the limit (accepted) and one past (refused
// with its error): the request's size and depth, numbers out of a double's
// range, the @extra's size, the outbox's byte budget and the answer budget;
// and the names an error quotes, cut.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "JsonClient.h"
#include "JsonClientFixture.h"
#include "JsonOutbox.h"
#include "JsonTypes.h"
#include "JsonValueCodec.h"
#include "replaced_new/AllocationMeter.h"

using nlohmann::json;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string u32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

std::string base64(const std::string& bytes) { return linfojson::JsonValueCodec::base64Encode(bytes); }

// A body of 1962 (a compressed component listing): the plain fields
// (first, second, a Str32 text, a list of `zeros` numbers 0) deflated.
std::string componentListing(const std::string& text, std::size_t zeros = 0) {
    std::string plain = std::string(1, '\x01') + u32(7) + u32(static_cast<uint32_t>(text.size())) + text +
                        u32(static_cast<uint32_t>(zeros)) + std::string(4 * zeros, '\0');
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string stream(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                        static_cast<uLong>(plain.size()), 9),
              Z_OK);
    stream.resize(size);
    return u32(static_cast<uint32_t>(plain.size())) + u32(static_cast<uint32_t>(stream.size())) + stream;
}

std::string decodeRequest(const std::string& body, const json& extra = json()) {
    json r = {{"@type", "decode"}, {"uri", 1962}, {"body", base64(body)}};
    if (!extra.is_null()) r["@extra"] = extra;
    return r.dump();
}

std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The one object the request with this text caused, through the C API.
std::vector<json> repliesTo(CClient& client, const std::string& text) {
    client.sendText(text);
    return client.settle();
}

}  // namespace

TEST(JsonLimits, NumbersOutOfADoublesRangeGetOneErrorWithTheirExtra) {
    struct Case {
        std::string text;
        json extra;
        std::string message;
    };
    const std::string range = " (a number out of a double's range)";
    const std::vector<Case> cases = {
        {R"({"@type":"addFavor","@extra":"a","sid":1e400})", "a", "malformed JSON at byte 44" + range},
        {R"({"@type":"login","@extra":"b","x":-1e400})", "b", "malformed JSON at byte 40" + range},
        {R"({"@extra":"c","@type":"getTable","table":8E88888888888})", "c", "malformed JSON at byte 54" + range},
        {R"({"@extra":{"n":[1,2]},"@type":"addFavor","sid":[1,2,1e999]})",
         {{"n", {1, 2}}},
         "malformed JSON at byte 57" + range},
        // Out of range inside the @extra: it was not read whole.
        {R"({"@type":"login","@extra":[1,1e400]})", json(), "malformed JSON at byte 34" + range},
    };
    CClient client(json::object());
    ASSERT_TRUE(client.handle());
    client.settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<json> out = repliesTo(client, c.text);
        ASSERT_EQ(out.size(), 1u) << json(out).dump();
        json expected = {{"@type", "error"}, {"message", c.message}};
        if (!c.extra.is_null()) expected["@extra"] = c.extra;
        EXPECT_EQ(out[0], expected);
        // Execute answers the same.
        EXPECT_EQ(json::parse(logininfo_json_execute(client.handle(), c.text.c_str())), expected);
    }
}

TEST(JsonLimits, TheRequestsSizeAtItsLimitAndOnePast) {
    const std::string head = R"({"@type":"getClock","@extra":"big"})";
    std::string text = head + std::string(linfojson::kMaxRequestBytes - head.size(), ' ');
    ASSERT_EQ(text.size(), 64u * kMiB);
    CClient client(json::object());
    ASSERT_TRUE(client.handle());
    client.sendText(text);
    // Read and handled: its reply carries the @extra.
    EXPECT_EQ(client.reply("big")["@type"], "clock");
    text += ' ';
    std::vector<json> out = repliesTo(client, text);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], json({{"@type", "error"}, {"message", "the object is longer than 67108864 bytes"}}));
}

TEST(JsonLimits, TheRequestsDepthAtItsLimitAndOnePast) {
    CClient client(json::object());
    ASSERT_TRUE(client.handle());
    client.settle();
    // The request object is the first level; its @extra takes the rest.
    const std::string atLimit = R"({"@type":"getClock","@extra":)" + nestedArrays(63) + "}";
    std::vector<json> out = repliesTo(client, atLimit);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["@type"], "clock");
    EXPECT_EQ(out[0]["@extra"], json::parse(nestedArrays(63)));
    const std::string past = R"({"@type":"getClock","@extra":)" + nestedArrays(64) + "}";
    out = repliesTo(client, past);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], json({{"@type", "error"}, {"message", "the object nests deeper than 64 levels"}}));
    // Execute: the same limit.
    const std::string execAt = R"({"@type":"listTables","@extra":)" + nestedArrays(63) + "}";
    EXPECT_EQ(json::parse(logininfo_json_execute(nullptr, execAt.c_str()))["@type"], "tables");
    const std::string execPast = R"({"@type":"listTables","@extra":)" + nestedArrays(64) + "}";
    EXPECT_EQ(json::parse(logininfo_json_execute(nullptr, execPast.c_str())),
              json({{"@type", "error"}, {"message", "the object nests deeper than 64 levels"}}));
}

TEST(JsonLimits, TheExtrasSizeAtItsLimitAndOnePast) {
    struct Case {
        json config;
        std::size_t limit;
    };
    for (const Case& c : {Case{json::object(), 65536}, Case{{{"maxExtraBytes", 100}}, 100}}) {
        SCOPED_TRACE(c.limit);
        CClient client(c.config);
        ASSERT_TRUE(client.handle());
        client.settle();
        const std::string fits(c.limit - 2, 'x');  // with its quotes: the limit
        std::vector<json> out = repliesTo(client, json{{"@type", "getClock"}, {"@extra", fits}}.dump());
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]["@type"], "clock");
        EXPECT_EQ(out[0]["@extra"], fits);
        out = repliesTo(client, json{{"@type", "getClock"}, {"@extra", fits + "x"}}.dump());
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], json({{"@type", "error"},
                                {"message", "field '@extra': longer than " + std::to_string(c.limit) +
                                                " bytes (the reply carries no @extra)"}}));
        json e = json::parse(logininfo_json_execute(
            client.handle(), json{{"@type", "listTables"}, {"@extra", fits + "x"}}.dump().c_str()));
        EXPECT_EQ(e, out[0]);
    }
}

// A login with a huge @extra cannot copy it into everything the login
// causes: it is refused, and the outbox holds one short error.
TEST(JsonLimits, AHugeExtraIsNotCopiedIntoTheOutbox) {
    json config = {{"module", LINFO_MODULE_PATH}};
    linfojson::JsonClient client(config.dump());
    client.send(json{{"@type", "login"}, {"@extra", std::string(8 * kMiB, 'e')}}.dump());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.outboxBytes() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(client.outboxBytes(), 200u);
    std::optional<std::string> e = client.receive(0);
    ASSERT_TRUE(e) << "waited 20 s for the login's error";
    EXPECT_EQ(json::parse(*e),
              json({{"@type", "error"},
                    {"message", "field '@extra': longer than 65536 bytes (the reply carries no @extra)"}}));
}

TEST(JsonLimits, TheOutboxBudgetAtItsLimitAndOnePast) {
    // Each refusal below is one object of the same length.
    const std::string request = R"({"@type":"noKind","@extra":"r"})";
    const std::string error = R"({"@extra":"r","@type":"error","message":"field '@type': no kind 'noKind'"})";
    for (std::size_t budget : {3 * error.size(), 3 * error.size() - 1}) {
        SCOPED_TRACE(budget);
        json config = {{"module", LINFO_MODULE_PATH}, {"maxOutboxBytes", budget}};
        linfojson::JsonClient client(config.dump());
        for (int i = 0; i < 6; ++i) client.send(request);
        // Every request handled: the objects that fit, and the marker.
        const std::size_t kept = budget / error.size();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // (The objects held, the marker among them, and those dropped.)
        while (client.outbox().size() + client.outbox().droppedInAll() < 7 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(client.outbox().size() + client.outbox().droppedInAll(), 7u)
            << "waited 20 s for the six requests to be handled";
        EXPECT_EQ(client.outbox().size(), kept + 1);
        EXPECT_EQ(client.outboxBytes(), kept * error.size());
        EXPECT_LE(client.outboxBytes(), budget);
        for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(client.receive(0), error);
        std::optional<std::string> marker = client.receive(0);
        ASSERT_TRUE(marker);
        json m = json::parse(*marker);
        EXPECT_EQ(m["@type"], "overflow");
        EXPECT_EQ(m["dropped"], 6 - kept);
        EXPECT_EQ(m["droppedBytes"], (6 - kept) * error.size());
        EXPECT_EQ(client.outboxBytes(), 0u);
        // Room again: the next object is kept.
        client.send(request);
        std::optional<std::string> next = client.receive(20.0);
        EXPECT_EQ(next, error);
    }
}

// The answer budget with a small limit set for the test: an answer exactly
// at it passes, one byte longer is refused; getTable is bounded the same.
TEST(JsonLimits, TheAnswerBudgetAtItsLimitAndOnePast) {
    const std::string request = decodeRequest(componentListing(std::string(1000, 'a')), "x");
    json answer = json::parse(logininfo_json_execute(nullptr, request.c_str()));
    ASSERT_EQ(answer["@type"], "message") << answer.dump();
    answer.erase("@extra");
    // The client's text as it writes it: members in its order, as dumped.
    const std::size_t size = linfojson::JsonValueCodec::dump(linfojson::Json::parse(answer.dump())).size();
    for (std::size_t limit : {size, size - 1}) {
        SCOPED_TRACE(limit);
        CClient client(json{{"maxAnswerBytes", limit}});
        ASSERT_TRUE(client.handle());
        json out = json::parse(logininfo_json_execute(client.handle(), request.c_str()));
        if (limit == size) {
            EXPECT_EQ(out["@type"], "message");
            EXPECT_EQ(out["@extra"], "x");
        } else {
            EXPECT_EQ(out, json({{"@type", "error"},
                                 {"@extra", "x"},
                                 {"message", "the answer is longer than " + std::to_string(limit) + " bytes"}}));
        }
    }
    CClient client(json{{"maxAnswerBytes", 100}});
    ASSERT_TRUE(client.handle());
    client.send({{"@type", "login"}, {"@extra", "login"}});
    ASSERT_EQ(client.reply("login")["@type"], "ok");
    client.send({{"@type", "getTable"}, {"table", "SList"}, {"@extra", "rows"}});
    EXPECT_EQ(client.reply("rows"),
              json({{"@type", "error"}, {"@extra", "rows"}, {"message", "the answer is longer than 100 bytes"}}));
    json e = json::parse(logininfo_json_execute(client.handle(), R"({"@type":"getTable","table":"SList"})"));
    EXPECT_EQ(e, json({{"@type", "error"}, {"message", "the answer is longer than 100 bytes"}}));
    client.send({{"@type", "logout"}, {"@extra", "out"}});
    EXPECT_EQ(client.reply("out")["@type"], "ok");
}

// 1962 inflating to the whole inflate budget of zero bytes (64 MiB, a
// request of about 87 KB): without a client, under the default answer
// budget, refused before its text is built; the call allocates little more
// than the inflated text and its one copy in the value tree.
TEST(JsonLimits, ACompressionBombThroughDecodeIsRefusedWithBoundedMemory) {
    const std::size_t plainBytes = 64 * kMiB;
    const std::string body = componentListing(std::string(plainBytes - 13, '\0'));
    const std::string request = decodeRequest(body, "bomb");
    EXPECT_LT(request.size(), 100000u);
    std::string answer;
    std::size_t peak = 0;
    {
        AllocationMeter meter;
        answer = logininfo_json_execute(nullptr, request.c_str());
        peak = meter.peakLive();
    }
    EXPECT_EQ(json::parse(answer),
              json({{"@type", "error"}, {"@extra", "bomb"}, {"message", "the answer is longer than 16777216 bytes"}}));
    EXPECT_LT(peak, 2 * plainBytes + 8 * kMiB) << "peak " << peak;
}

// 1962 inflating to the whole inflate budget of numbers (16 million zeros,
// a request of about 87 KB): its value tree alone (sizeof(sox::Value) a
// number) would pass the tree budget that the answer budget allows, and is
// refused before any of it is made: the call holds little more than the
// inflated list.
TEST(JsonLimits, ACompressedListOfMillionsOfNumbersIsRefusedBeforeItsValueTreeIsBuilt) {
    const std::size_t plainBytes = 64 * kMiB;
    const std::size_t zeros = (plainBytes - 13) / 4;
    const std::string body = componentListing("", zeros);
    const std::string request = decodeRequest(body, "numbers");
    EXPECT_LT(request.size(), 100000u);
    std::string answer;
    std::size_t peak = 0;
    {
        AllocationMeter meter;
        answer = logininfo_json_execute(nullptr, request.c_str());
        peak = meter.peakLive();
    }
    EXPECT_EQ(
        json::parse(answer),
        json({{"@type", "error"}, {"@extra", "numbers"}, {"message", "the answer is longer than 16777216 bytes"}}));
    EXPECT_LT(peak, plainBytes + 8 * kMiB) << "peak " << peak;
}

// A list of numbers is the most value tree for its text (2 bytes of text
// an item, sizeof(sox::Value) of tree): one whose answer is exactly at the
// answer budget is answered, the tree budget derived from it giving room;
// one byte less refuses it.
TEST(JsonLimits, AListOfNumbersAtTheAnswerBudgetPassesTheValueTreeBudget) {
    for (std::size_t zeros : {std::size_t{1}, std::size_t{1000}, std::size_t{100000}}) {
        SCOPED_TRACE(zeros);
        const std::string request = decodeRequest(componentListing("", zeros), "n");
        json answer = json::parse(logininfo_json_execute(nullptr, request.c_str()));
        ASSERT_EQ(answer["@type"], "message") << answer.dump().substr(0, 300);
        ASSERT_EQ(answer["fields"]["values"].size(), zeros);
        answer.erase("@extra");
        const std::size_t size = linfojson::JsonValueCodec::dump(linfojson::Json::parse(answer.dump())).size();
        for (std::size_t limit : {size, size - 1}) {
            SCOPED_TRACE(limit);
            CClient client(json{{"maxAnswerBytes", limit}});
            ASSERT_TRUE(client.handle());
            json out = json::parse(logininfo_json_execute(client.handle(), request.c_str()));
            if (limit == size) {
                EXPECT_EQ(out["@type"], "message") << out.dump().substr(0, 300);
                EXPECT_EQ(out["fields"]["values"].size(), zeros);
            } else {
                EXPECT_EQ(out, json({{"@type", "error"},
                                     {"@extra", "n"},
                                     {"message", "the answer is longer than " + std::to_string(limit) + " bytes"}}));
            }
        }
    }
}

TEST(JsonLimits, ACallersNameIsCutInTheError) {
    const std::string name(900000, 'n');
    const std::string cut = std::string(64, 'n') + "\xE2\x80\xA6(900000 bytes)";
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {json{{"@type", "login"}, {"@extra", 1}, {name, 1}}.dump(), "field '" + cut + "': login has no such field"},
        {json{{"@type", name}, {"@extra", 1}}.dump(), "field '@type': no kind '" + cut + "'"},
        {json{{"@type", "setSession"}, {"@extra", 1}, {name, 1}}.dump(),
         "field '" + cut + "': setSession has no such field"},
    };
    CClient client(json::object());
    ASSERT_TRUE(client.handle());
    client.settle();
    for (const Case& c : cases) {
        std::vector<json> out = repliesTo(client, c.text);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]["message"], c.message);
    }
    // A user-interface request: its field's name cut, and the record's own
    // message after it cut too.
    std::vector<json> out = repliesTo(client, json{{"@type", "addFavor"}, {"@extra", 1}, {name, 1}}.dump());
    ASSERT_EQ(out.size(), 1u);
    const std::string m = out[0]["message"];
    EXPECT_EQ(m.rfind("field '" + cut + "': ", 0), 0u) << m.substr(0, 300);
    EXPECT_LT(m.size(), 400u);
    // Execute, and the configuration.
    json e = json::parse(logininfo_json_execute(nullptr, json{{"@type", name}}.dump().c_str()));
    EXPECT_EQ(e["message"], "field '@type': execute takes no kind '" + cut + "'");
    EXPECT_EQ(logininfo_json_create(json{{name, 1}}.dump().c_str()), nullptr);
    EXPECT_EQ(json::parse(logininfo_json_execute(nullptr, R"({"@type":"lastError"})"))["message"],
              "field '" + cut + "': the configuration has no such field");
}

// A server's answer that inflates to millions of numbers (1962 through the
// transport): the module reads it within its inflate budget and posts its
// event, whose fields are left out and said so (their value tree would pass
// 64 MiB); the client holds little more than what the module holds. A
// listing of a few numbers comes whole.
TEST(JsonLimits, AnEventOfMillionsOfEntriesIsGivenWithoutItsFields) {
    CClient client({{"backend", "transport"}, {"session", {{"uid", 1001}, {"credential", "pw"}}}});
    ASSERT_NE(client.handle(), nullptr);
    client.send({{"@type", "login"}, {"@extra", "login"}});
    client.reply("login");
    client.settle();
    auto eventOf = [&](const std::string& extra) {
        return client.waitFor(
            [&](const json& o) { return o["@type"] == "event" && o.value("@extra", json()) == extra; },
            "the event of the packet with @extra " + extra);
    };

    client.send({{"@type", "packet"}, {"uri", 1962}, {"body", base64(componentListing("abc", 3))}, {"@extra", "few"}});
    json few = eventOf("few");
    EXPECT_EQ(few["id"], 14007);
    EXPECT_EQ(few["fields"], json({{"text", "abc"}, {"values", {0, 0, 0}}}));
    EXPECT_FALSE(few.contains("omitted"));
    client.settle();

    const std::size_t zeros = (64 * kMiB - 13) / 4;
    const std::string body = componentListing("", zeros);
    std::size_t peak = 0;
    json many;
    {
        AllocationMeter meter;
        client.send({{"@type", "packet"}, {"uri", 1962}, {"body", base64(body)}, {"@extra", "many"}});
        many = eventOf("many");
        client.settle();
        peak = meter.peakLive();
    }
    EXPECT_EQ(many["id"], 14007);
    EXPECT_EQ(many["fields"], json());
    EXPECT_EQ(many["omitted"], "its fields are too many to give: their value tree would pass 67108864 bytes");
    // The inflated list twice (the answer's and the event's copy), and room.
    EXPECT_LT(peak, 2 * 64 * kMiB + 16 * kMiB) << "peak " << peak;
}
