// Every user-interface request and every event record through JSON, from
// RecordCodec's own lists.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "JsonClient.h"
#include "JsonClientFixture.h"
#include "JsonRecords.h"
#include "JsonValueCodec.h"
#include "protocol/LInfoMessageCatalog.h"
#include "records/RecordCodec.h"
#include "sox/Marshallable.h"

using nlohmann::json;

namespace {

std::string base64(const std::string& bytes) { return linfojson::JsonValueCodec::base64Encode(bytes); }

}  // namespace

// Each request by its name reaches the module as the record of its id: with
// the application's transport, the module's answer to it (a request out, or
// nothing) comes with the request's @extra, and the reply is "ok".
TEST(JsonRecords, EveryRequestByItsNameReachesTheModule) {
    CClient client({{"backend", "transport"}, {"session", {{"uid", 1001}}}});
    ASSERT_TRUE(client.handle());
    client.send({{"@type", "login"}, {"@extra", "login"}});
    ASSERT_EQ(client.reply("login")["@type"], "ok");
    std::vector<uint32_t> ids = RecordCodec::requestIds();
    ASSERT_GT(ids.size(), 40u);
    for (uint32_t id : ids) {
        std::string name = RecordCodec::requestName(id);
        SCOPED_TRACE(name);
        ASSERT_EQ(linfojson::JsonRecords::requestId(name), id);
        client.send({{"@type", name}, {"@extra", id}});
        json r = client.reply(id);
        // A record of defaults is taken by every request (a null pointer
        // field is ignored by the module).
        EXPECT_EQ(r["@type"], "ok") << r.dump();
    }
}

// send takes a name one way only: a kind of the client's own table is not
// also a user-interface request's name (the request would never be reached
// by it), and no two rows of the table have one name (the second would
// never run, though the object reference lists it).
TEST(JsonRecords, EverySentKindHasANameOfItsOwn) {
    std::set<std::string> names;
    for (const linfojson::JsonObjectCatalog::Kind& k : linfojson::JsonClient::sendDeclarations()) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(names.insert(k.name).second) << "two kinds named " << k.name;
        EXPECT_FALSE(linfojson::JsonRecords::requestId(k.name).has_value())
            << "a user-interface request has the name of a kind of send";
    }
    EXPECT_FALSE(names.empty());
}

// A request with fields: the module sends exactly what the fields say.
TEST(JsonRecords, FieldsArriveInTheMessageTheModuleSends) {
    CClient client({{"backend", "transport"}, {"session", {{"uid", 1001}}}});
    client.send({{"@type", "login"}, {"@extra", "login"}});
    client.reply("login");
    struct Case {
        json request;
        uint32_t uri;
        json fields;
    };
    const std::vector<Case> cases = {
        {{{"@type", "addFavor"}, {"sid", 50002}, {"value", 1}}, 5126, {{"sid", 50002}, {"collectedType", 1}}},
        {{{"@type", "changeSidRemarkName"}, {"first", 0}, {"sid", "50002"}, {"remark", "Friday 夜"}},
         4102,
         {{"sid", 50002}, {"remark", "Friday 夜"}}},
        {{{"@type", "addQList"}, {"sid", 50003}, {"tid", 2}}, 2566, {{"sid", 50003}, {"tid", 2}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        json request = c.request;
        request["@extra"] = ++n;
        client.send(request);
        json out =
            client.waitFor([&](const json& o) { return o["@type"] == "request" && o.value("@extra", json()) == n; },
                           "the request object with @extra " + json(n).dump());
        ASSERT_EQ(out["uri"], c.uri);
        json decoded = json::parse(logininfo_json_execute(
            nullptr, json({{"@type", "decode"}, {"uri", c.uri}, {"direction", "request"}, {"body", out["body"]}})
                         .dump()
                         .c_str()));
        ASSERT_EQ(decoded["@type"], "message") << decoded.dump();
        for (const auto& [k, v] : c.fields.items()) EXPECT_EQ(decoded["fields"][k], v) << k;
        EXPECT_EQ(client.reply(n)["@type"], "ok");
    }
}

// Every message the module decodes, as a default body, posts the event of
// its kind; each event comes out by the name and id RecordCodec gives it,
// with fields that go back and forth through JSON unchanged.
TEST(JsonRecords, EveryPostedEventComesOutByItsNameWithItsFields) {
    CClient client({{"backend", "transport"}, {"session", {{"uid", 1001}}}});
    client.send({{"@type", "login"}, {"@extra", "login"}});
    client.reply("login");
    const LInfoMessageCatalog& catalog = LInfoMessageCatalog::instance();
    for (uint32_t uri : catalog.responseUris()) {
        std::string body = sox::packToString(*catalog.response(uri)->make());
        client.send({{"@type", "packet"}, {"uri", uri}, {"body", base64(body)}, {"@extra", uri}});
    }
    std::set<uint32_t> eventIds;
    for (uint32_t id : linfojson::JsonRecords::eventIds()) eventIds.insert(id);
    std::set<uint32_t> seen;
    for (uint32_t uri : catalog.responseUris()) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(client.reply(uri)["@type"], "ok");
    }
    for (const json& o : client.settle()) {
        if (o["@type"] != "event") continue;
        uint32_t id = o["id"];
        SCOPED_TRACE(id);
        EXPECT_TRUE(eventIds.count(id));
        EXPECT_EQ(o["name"], RecordCodec::eventName(id));
        ASSERT_TRUE(o["fields"].is_object());
        auto again = linfojson::JsonValueCodec::toJson(
            linfojson::JsonValueCodec::fromJson(linfojson::JsonValueCodec::parse(o["fields"].dump()), "fields"));
        EXPECT_EQ(json::parse(linfojson::JsonValueCodec::dump(again)), o["fields"]);
        seen.insert(id);
    }
    // The default bodies reach most events: each of those seen is named.
    EXPECT_GE(seen.size(), eventIds.size() / 2) << seen.size() << " of " << eventIds.size();
}
