// The emulator's controls through JSON: faults on a URI's answers, the
// simulated clock, and the trace of every request sent and packet delivered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonClientFixture.h"

using nlohmann::json;

namespace {

// Keeps the order of arrival. A uri of 0 takes every object of the type; with another uri, an
// object that has no "uri" reads as 0 and is left out.
std::vector<json> ofType(const std::vector<json>& all, const std::string& type, uint32_t uri = 0) {
    std::vector<json> out;
    for (const json& o : all) {
        if (o["@type"] == type && (uri == 0 || o.value("uri", 0u) == uri)) out.push_back(o);
    }
    return out;
}

// The type is tested first because "name" is read from a const object, where the key has to exist;
// other kinds of object need not have one.
std::vector<json> events(const std::vector<json>& all, const std::string& name) {
    std::vector<json> out;
    for (const json& o : all) {
        if (o["@type"] == "event" && o["name"] == name) out.push_back(o);
    }
    return out;
}

// With this configuration time stands at 0 until an "advance" moves it, so the tests can name
// exact milliseconds, and the trace supplies the wireRequest and wirePacket objects they look at.
json simulated() { return {{"clock", "simulated"}, {"trace", true}}; }

}  // namespace

// The profile request lost at login is sent again two minutes later on the
// simulated clock, and not a millisecond before; its answer then posts the
// profile, all of it caused by the advance that reached the retry.
TEST(JsonEmulatorControls, DroppedProfileRequestIsRetriedTwoMinutesLaterOnTheSimulatedClock) {
    CClient client(simulated());
    ASSERT_TRUE(client.handle());
    // Set before the login, which sends 1795. A count of 1 spends the fault on that first request,
    // so the retry gets through.
    client.send({{"@type", "fault"}, {"action", "drop"}, {"uri", 1795}, {"count", 1}, {"@extra", "drop"}});
    EXPECT_EQ(client.reply("drop")["@type"], "ok");
    client.send({{"@type", "login"}, {"@extra", "login"}});
    EXPECT_EQ(client.reply("login")["@type"], "ok");
    // Also returns what the two reply calls passed over, and empties the store, so the next settle
    // shows only what came after this point.
    std::vector<json> login = client.settle();

    std::vector<json> profile = ofType(login, "wireRequest", 1795);
    ASSERT_EQ(profile.size(), 1u);
    // A dropped request is still traced, marked as dropped, which is how the loss can be seen at
    // all.
    EXPECT_EQ(profile[0]["dropped"], true);
    EXPECT_EQ(profile[0]["service"], "UInfo");
    EXPECT_EQ(profile[0]["name"], "PGetAndCheckUInfoReq");
    EXPECT_EQ(profile[0]["fields"]["uid"], 1001);
    EXPECT_EQ(profile[0]["time"], 0);
    EXPECT_EQ(profile[0]["@extra"], "login");
    EXPECT_TRUE(events(login, "uinfo").empty());
    // The list requests of the login are answered, each answer naming its request.
    for (uint32_t uri : {4614u, 2311u, 2054u, 20743u}) {
        SCOPED_TRACE(uri);
        std::vector<json> sent = ofType(login, "wireRequest", uri);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["dropped"], false);
        // The flag is needed because the checks in the loop would pass without running if no
        // packet named this request.
        bool answered = false;
        for (const json& p : ofType(login, "wirePacket")) {
            if (p["answers"] == sent[0]["number"]) {
                answered = true;
                EXPECT_EQ(p["push"], false);
                EXPECT_EQ(p["faultDelayMs"], 0);
                // Zero means that no fault changed the code; a recoded answer has its former code
                // here, such as the 200 in the next test.
                EXPECT_EQ(p["codeBefore"], 0);
                EXPECT_EQ(p["@extra"], "login");
            }
        }
        EXPECT_TRUE(answered);
    }

    // One millisecond short of the two minutes (120000 - 1), so a retry that comes early would
    // show up in this step.
    client.send({{"@type", "advance"}, {"ms", 119999}, {"@extra", "almost"}});
    json clock = client.reply("almost");
    // Compares the whole object, so an additional or missing field fails as well as a wrong value.
    EXPECT_EQ(clock, json({{"@type", "clock"}, {"simulated", true}, {"now", 119999}, {"@extra", "almost"}}));
    EXPECT_TRUE(ofType(client.settle(), "wireRequest", 1795).empty());

    // 119999 + 1 = 120000, the moment the retry is due.
    client.send({{"@type", "advance"}, {"ms", 1}, {"@extra", "due"}});
    EXPECT_EQ(client.reply("due")["now"], 120000);
    std::vector<json> retry = client.settle();
    std::vector<json> again = ofType(retry, "wireRequest", 1795);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["dropped"], false);
    EXPECT_EQ(again[0]["time"], 120000);
    // The retry is a new request caused by this advance, so it carries the advance's @extra and no
    // longer the login's.
    EXPECT_EQ(again[0]["@extra"], "due");
    // The answer travels under its own URI, 2051, and is tied to request 1795 by the request's
    // number.
    std::vector<json> answer = ofType(retry, "wirePacket", 2051);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]["answers"], again[0]["number"]);
    EXPECT_EQ(answer[0]["code"], 200);
    std::vector<json> uinfo = events(retry, "uinfo");
    ASSERT_EQ(uinfo.size(), 1u);
    EXPECT_EQ(uinfo[0]["fields"]["uid"], 1001);
    EXPECT_EQ(uinfo[0]["@extra"], "due");

    // The event shows that the profile was announced; this shows that it was also stored in the
    // account's field set.
    client.send({{"@type", "getFieldSet"}, {"fieldSet", "UInfo"}, {"@extra", "profile"}});
    EXPECT_EQ(client.reply("profile")["columns"]["strNick"], "Demo User");
}

// A delay fault holds a URI's answers until the simulated clock reaches them;
// a code fault recodes them and the service changes nothing; clear ends both.
TEST(JsonEmulatorControls, DelayAndCodeFaultsActOnTheAnswersOfTheirUri) {
    CClient client(simulated());
    client.send({{"@type", "fault"}, {"action", "delay"}, {"uri", 4614}, {"ms", 5000}});
    client.send({{"@type", "fault"}, {"action", "code"}, {"uri", 2311}, {"code", 404}});
    client.send({{"@type", "login"}, {"@extra", "login"}});
    client.reply("login");
    std::vector<json> login = client.settle();
    std::vector<json> favourites = ofType(login, "wireRequest", 4614);
    ASSERT_EQ(favourites.size(), 1u);
    for (const json& p : ofType(login, "wirePacket")) EXPECT_NE(p["answers"], favourites[0]["number"]);

    std::vector<json> guilds = ofType(login, "wireRequest", 2311);
    ASSERT_EQ(guilds.size(), 1u);
    bool recoded = false;
    for (const json& p : ofType(login, "wirePacket")) {
        if (p["answers"] != guilds[0]["number"]) continue;
        recoded = true;
        EXPECT_EQ(p["code"], 404);
        EXPECT_EQ(p["codeBefore"], 200);
    }
    EXPECT_TRUE(recoded);

    client.send({{"@type", "advance"}, {"ms", 4999}});
    EXPECT_TRUE(ofType(client.settle(), "wirePacket").empty());
    client.send({{"@type", "advance"}, {"ms", 1}, {"@extra", "due"}});
    std::vector<json> due = client.settle();
    std::vector<json> late = ofType(due, "wirePacket");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0]["answers"], favourites[0]["number"]);
    EXPECT_EQ(late[0]["faultDelayMs"], 5000);
    EXPECT_EQ(late[0]["time"], 5000);
    EXPECT_EQ(late[0]["@extra"], "login");

    // Cleared: the resync's list requests are answered at once, with 200
    // (the answers come after the requests the push made the module send).
    client.send({{"@type", "fault"}, {"action", "clear"}, {"@extra", "clear"}});
    EXPECT_EQ(client.reply("clear")["@type"], "ok");
    client.send({{"@type", "push"}, {"name", "resync"}, {"@extra", "resync"}});
    json push = client.waitFor([](const json& o) { return o["@type"] == "wirePacket"; }, "the push's wirePacket");
    EXPECT_EQ(push["push"], true);
    EXPECT_EQ(push["answers"], 0);
    for (uint32_t uri : {4614u, 2311u}) {
        SCOPED_TRACE(uri);
        json sent = client.waitFor([uri](const json& o) { return o["@type"] == "wireRequest" && o["uri"] == uri; },
                                   "the wireRequest of URI " + std::to_string(uri));
        json answer =
            client.waitFor([&](const json& o) { return o["@type"] == "wirePacket" && o["answers"] == sent["number"]; },
                           "the wirePacket answering request " + sent["number"].dump());
        EXPECT_EQ(answer["code"], 200);
        EXPECT_EQ(answer["codeBefore"], 0);
        EXPECT_EQ(answer["faultDelayMs"], 0);
        EXPECT_EQ(answer["time"], 5000);
    }
}

// Controls that cannot apply are refused, naming why, and change nothing.
TEST(JsonEmulatorControls, ControlsThatCannotApplyAreRefused) {
    // The config picks the client that makes the request impossible, or a plain one where the
    // request itself is wrong; error is a part of the message to look for.
    struct Case {
        const char* label;
        json config;
        json request;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"advance on the wall clock", json::object(), {{"@type", "advance"}, {"ms", 1000}}, "the wall clock"},
        {"advance without ms", simulated(), {{"@type", "advance"}}, "field 'ms': missing"},
        {"fault with the transport",
         {{"backend", "transport"}},
         {{"@type", "fault"}, {"action", "clear"}},
         "only the emulator back end has faults"},
        {"unknown action",
         json::object(),
         {{"@type", "fault"}, {"action", "break"}, {"uri", 1795}},
         "field 'action': expected"},
        {"drop without uri", json::object(), {{"@type", "fault"}, {"action", "drop"}}, "field 'uri': missing"},
        {"delay without ms",
         json::object(),
         {{"@type", "fault"}, {"action", "delay"}, {"uri", 1}},
         "field 'ms': missing"},
        {"code without code",
         json::object(),
         {{"@type", "fault"}, {"action", "code"}, {"uri", 1}},
         "field 'code': missing"},
        {"unknown field",
         json::object(),
         {{"@type", "fault"}, {"action", "drop"}, {"uri", 1}, {"times", 2}},
         "field 'times': fault has no such field"},
    };
    // Each case gets a new client, since the cases differ in back end and clock. The added @extra
    // is what lets reply find the error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CClient client(c.config);
        ASSERT_TRUE(client.handle());
        json request = c.request;
        request["@extra"] = "x";
        client.send(request);
        json r = client.reply("x");
        EXPECT_EQ(r["@type"], "error");
        // The text may stand anywhere in the message. A reply without a message reads as an empty
        // string and fails the check without throwing.
        EXPECT_NE(r.value("message", "").find(c.error), std::string::npos) << r.dump();
    }
    // Configurations the client cannot use.
    const std::vector<std::pair<json, std::string>> configs = {
        {{{"clock", "fast"}}, "field 'clock': expected \"wall\" or \"simulated\""},
        {{{"trace", "yes"}}, "field 'trace': expected true or false"},
        {{{"backend", "transport"}, {"trace", true}}, "field 'trace': only the emulator back end"},
    };
    for (const auto& [config, error] : configs) {
        SCOPED_TRACE(config.dump());
        CClient client(config);
        EXPECT_FALSE(client.handle());
        // With no handle there is no client to ask, so the reason is fetched by an execute call on
        // a null client, straight after the creation that failed.
        json last = json::parse(logininfo_json_execute(nullptr, R"({"@type":"lastError"})"));
        EXPECT_NE(last["message"].get<std::string>().find(error), std::string::npos) << last.dump();
    }
}

// The wall clock says so; tracing is off unless asked for.
TEST(JsonEmulatorControls, TheWallClockAndNoTraceByDefault) {
    CClient client(json::object());
    client.send({{"@type", "getClock"}, {"@extra", "c"}});
    json clock = client.reply("c");
    EXPECT_EQ(clock["@type"], "clock");
    EXPECT_EQ(clock["simulated"], false);
    client.send({{"@type", "login"}, {"@extra", "login"}});
    client.reply("login");
    client.waitFor([](const json& o) { return o["@type"] == "event" && o["name"] == "uinfo"; }, "the uinfo event");
    std::vector<json> all = client.settle();
    EXPECT_TRUE(ofType(all, "wireRequest").empty());
    EXPECT_TRUE(ofType(all, "wirePacket").empty());
}

// The trace decodes the request that carries the credential with that
// field null: no object of a whole session holds the credential's text.
TEST(JsonEmulatorControls, TheTraceNeverCarriesTheCredential) {
    CClient client(simulated());
    client.send({{"@type", "login"}, {"@extra", "login"}});
    // One simulated hour, so that timed work such as the two-minute retry has a chance to run and
    // be traced.
    client.send({{"@type", "advance"}, {"ms", 3600000}});
    client.send({{"@type", "push"}, {"name", "resync"}});
    client.send({{"@type", "logout"}});
    // None of the four sends is waited for. The barrier inside settle is replied to after them, so
    // their direct results are all in this list.
    std::vector<json> all = client.settle();
    // Makes sure that the profile request was traced, as a search through an empty trace would
    // prove nothing.
    ASSERT_FALSE(ofType(all, "wireRequest", 1795).empty());
    // Searches the whole printed object, so the text is found in whatever field it might appear.
    for (const json& o : all) EXPECT_EQ(o.dump().find("demo-credential"), std::string::npos) << o.dump();
}

// On the simulated clock the emulator's answers that are due at once reach
// the module before the next request is handled: a getTable sent right
// behind login, without waiting for anything, reads the favourites the
// login's first syncs brought (the demo account's four), and the login's
// reply still comes first.
TEST(JsonEmulatorControls, ATableAskedForRightAfterLoginHoldsWhatTheLoginsAnswersBroughtOnTheSimulatedClock) {
    CClient client(json{{"clock", "simulated"}});
    ASSERT_TRUE(client.handle());
    client.send({{"@type", "login"}, {"@extra", "login"}});
    client.send({{"@type", "getTable"}, {"table", "SList"}, {"@extra", "rows"}});
    EXPECT_EQ(client.reply("login")["@type"], "ok");
    // The demo account's favourites: the channel's facts, the remark and
    // the collected type the favourite was stored with.
    struct Row {
        uint32_t sid, asid, users, owner, type, logo, collected;
        const char *name, *remark;
    } favourites[] = {
        {50001, 801, 120, 2002, 1, 1, 0, "Lobby", ""},
        {50003, 803, 15, 2003, 2, 3, 0, "Caf\u00e9 Nocturne", "coffee"},
        {50004, 804, 260, 2003, 1, 4, 1, "\u591c\u732b\u5b50\u9891\u9053", ""},
        {50006, 806, 33, 2003, 1, 6, 2, "Retro Games", "games"},
    };
    json rows = json::array();
    for (const Row& r : favourites) {
        rows.push_back({{"bLimit", false},
                        {"bPublic", true},
                        {"dwAsid", r.asid},
                        {"dwCollectedType", r.collected},
                        {"dwLogoIndex", r.logo},
                        {"dwOwner", r.owner},
                        {"dwPid", 0},
                        {"dwSid", r.sid},
                        {"dwType", r.type},
                        {"dwUsers", r.users},
                        {"strCustLogoUrl", ""},
                        {"strName", json::parse(std::string("\"") + r.name + "\"")},
                        {"strRemark", r.remark}});
    }
    EXPECT_EQ(client.reply("rows"), json({{"@extra", "rows"},
                                          {"@type", "table"},
                                          {"indexColumn", "dwSid"},
                                          {"name", "SList"},
                                          {"rows", rows},
                                          {"table", "tblLoginSList"}}));
}
