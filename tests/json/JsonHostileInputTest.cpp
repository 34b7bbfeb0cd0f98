// Hostile JSON: every object gets an "error" naming what is wrong, with the
// request's @extra when it has one; nothing reaches the module, and the
// client keeps working.
#include <gtest/gtest.h>

#include "JsonClientFixture.h"

using nlohmann::json;

namespace {

// One row of bad input. All rows go in turn to a single logged-in client, so each also shows that
// the client survived the rows before it.
struct Case {
    const char* label;
    // Sent as a C string, so a zero byte inside the text would cut it short there.
    std::string text;
    // A prefix is enough: "malformed JSON at byte" passes whatever position follows it.
    const char* message;  // the start of the error's message
    // Whether the error must carry @extra. Only its presence is compared, not its value. Text that
    // fails to parse can still need it, as the invalid UTF-8 row does.
    bool hasExtra;
};

// The brackets balance, so depth is the only thing wrong: nested(3) gives [[[]]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Well-formed JSON of any length, with an array where addFavor takes a number: hugeArray(3) ends
// in "sid":[1,1,1]}. With n at 1000000 the list alone is 1999999 characters.
std::string hugeArray(std::size_t n) {
    std::string s = R"({"@type":"addFavor","@extra":"h","sid":[)";
    // The comma goes before every element but the first, so none trails and the text still parses.
    for (std::size_t i = 0; i < n; ++i) s += i ? ",1" : "1";
    return s + "]}";
}

}  // namespace

TEST(JsonHostileInput, EveryBadObjectGetsAnErrorAndNothingReachesTheModule) {
    // Numeric rows sit just past a limit where they can: 4294967296 is 2^32, one more than 32 bits
    // hold. In the row that nests inside a field, @extra stands ahead of the 70 levels and must
    // still come back with the error.
    const std::vector<Case> cases = {
        {"empty", "", "malformed JSON at byte 1", false},
        {"truncated", R"({"@type":"addFavor","sid":5)", "malformed JSON at byte", false},
        {"not an object", "[1,2,3]", "expected an object", false},
        {"a bare string", R"("login")", "expected an object", false},
        {"nested too deep", nested(100000), "the object nests deeper than 64 levels", false},
        {"nested too deep in a field", R"({"@type":"addFavor","@extra":"d","sid":)" + nested(70) + "}",
         "the object nests deeper than 64 levels", true},
        {"invalid UTF-8", "{\"@type\":\"addFavor\",\"@extra\":\"u\",\"remark\":\"\xff\xfe\"}", "malformed JSON at byte",
         true},
        {"no @type", R"({"@extra":"t","sid":1})", "field '@type': expected the kind's name", true},
        {"@type not a string", R"({"@type":7,"@extra":"t"})", "field '@type': expected the kind's name", true},
        {"unknown kind", R"({"@type":"dropTables","@extra":"t"})", "field '@type': no kind 'dropTables'", true},
        {"unknown field", R"({"@type":"addFavor","@extra":"t","sidd":1})", "field 'sidd': ", true},
        {"unknown control field", R"({"@type":"login","@extra":"t","force":true})",
         "field 'force': login has no such field", true},
        {"a string for a number", R"({"@type":"addFavor","@extra":"t","sid":"fifty"})",
         "field 'sid': expected a number", true},
        {"a negative number", R"({"@type":"addFavor","@extra":"t","sid":-1})", "field 'sid': expected a whole number",
         true},
        {"a fraction", R"({"@type":"addFavor","@extra":"t","sid":1.5})", "field 'sid': expected a whole number", true},
        // A double holds whole numbers exactly only up to 2^53: 1e16 is no
        // whole number the client takes, though it has no fraction.
        {"a double past 2^53", R"({"@type":"addFavor","@extra":"t","sid":1e16})",
         "field 'sid': expected a whole number", true},
        {"too large for the field", R"({"@type":"addFavor","@extra":"t","sid":4294967296})",
         "field 'sid': number too large", true},
        {"an object for a text", R"({"@type":"applyGuild","@extra":"t","reason":{"a":1}})",
         "field 'reason': expected a string", true},
        {"bad base64", R"({"@type":"applyGuild","@extra":"t","reason":{"@base64":"!!"}})", "field 'reason': not base64",
         true},
        {"base64 with company", R"({"@type":"applyGuild","@extra":"t","reason":{"@base64":"","x":1}})",
         "field 'reason': {\"@base64\": ...} takes one string", true},
        {"a huge array for a number", hugeArray(1000000), "field 'sid': expected a number", true},
        {"a packet with the emulator", R"({"@type":"packet","@extra":"t","uri":2310,"body":""})",
         "packet: the emulator", true},
        {"a required field missing", R"({"@type":"loginState","@extra":"t"})", "field 'state': missing", true},
        {"a state too large", R"({"@type":"loginState","@extra":"t","state":99999999999})",
         "field 'state': expected a whole number", true},
        {"a table that is not", R"({"@type":"getTable","@extra":"t","table":"tblNothing"})",
         "field 'table': the account database has no such", true},
        {"a field set as a table", R"({"@type":"getTable","@extra":"t","table":"UInfo"})",
         "field 'table': UInfo is a field set", true},
        {"a session property that is not", R"({"@type":"setSession","@extra":"t","password":"x"})",
         "field 'password': setSession has no such", true},
    };
    // The default back end is needed here: the row that sends a packet expects the emulator's
    // refusal.
    CClient client(json::object());
    ASSERT_TRUE(client.handle());
    client.send({{"@type", "login"}, {"@extra", "login"}});
    ASSERT_EQ(client.reply("login")["@type"], "ok");
    // Discards what the login has given so far, which would otherwise count against the first row.
    client.settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Raw text, because send() dumps a json value and could never produce malformed input.
        client.sendText(c.text);
        // Refused objects reply in their turn: the barrier's reply comes after.
        std::vector<json> out = client.settle();
        // settle() has already taken out its own barrier reply, so the one object left must be the
        // error. The check stops the test because out[0] is read next.
        ASSERT_EQ(out.size(), 1u) << json(out).dump().substr(0, 2000);
        const json& e = out[0];
        EXPECT_EQ(e["@type"], "error");
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with the expected text.
        EXPECT_EQ(e["message"].get<std::string>().rfind(c.message, 0), 0u) << e["message"];
        EXPECT_EQ(e.contains("@extra"), c.hasExtra);
    }
    // The client goes on: a request still works, the tables are as they were.
    client.send({{"@type", "getTable"}, {"table", "SList"}, {"@extra", "after"}});
    // Four is the number of favourites the login brings; a fifth would mean an addFavor from the
    // rows got through.
    EXPECT_EQ(client.reply("after")["rows"].size(), 4u);
    client.send({{"@type", "logout"}, {"@extra", "out"}});
    EXPECT_EQ(client.reply("out")["@type"], "ok");
}

// Execute hands its answer back as the return value, so no barrier or wait is needed, and a null
// handle is enough for every row.
TEST(JsonHostileInput, ExecuteRefusesWhatItCannotDoWithAnError) {
    struct ExecCase {
        const char* label;
        std::string text;
        const char* message;
    };
    // The body AQ== is valid base64 for the single byte 1, so that row gets past the base64 step
    // and fails in decoding the message.
    const std::vector<ExecCase> cases = {
        {"truncated", R"({"@type":"decode")", "malformed JSON at byte"},
        {"deep", nested(5000), "the object nests deeper than 64 levels"},
        {"unknown kind", R"({"@type":"login"})", "field '@type': execute takes no kind 'login'"},
        {"unknown uri", R"({"@type":"decode","uri":1,"body":""})",
         "field 'uri': the module has no response message under 1"},
        {"a body that does not decode", R"({"@type":"decode","uri":2310,"body":"AQ=="})",
         "field 'body': does not decode as"},
        {"bad direction", R"({"@type":"decode","uri":2310,"body":"","direction":"up"})", "field 'direction'"},
        {"no client for a table", R"({"@type":"getTable","table":"SList"})",
         "getTable reads a client's account database"},
        {"no such table", R"({"@type":"describeTable","table":"Nothing"})",
         "field 'table': the account database has no such"},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The returned text is parsed at once and the pointer is not kept, so nothing here depends
        // on how long it stays valid.
        json e = json::parse(logininfo_json_execute(nullptr, c.text.c_str()));
        EXPECT_EQ(e["@type"], "error");
        EXPECT_EQ(e["message"].get<std::string>().rfind(c.message, 0), 0u) << e["message"];
    }
}

// The transport sees no request for a refused object: nothing reached the module.
TEST(JsonHostileInput, ARefusedRequestSendsNothing) {
    // No login is sent; the configuration supplies the session's uid instead.
    CClient client({{"backend", "transport"}, {"session", {{"uid", 1001}}}});
    client.send({{"@type", "addFavor"}, {"sid", "x"}, {"@extra", 1}});
    // Here sid is good and only value is wrong, so one valid field must not let the request
    // through.
    client.send({{"@type", "addFavor"}, {"sid", 5}, {"value", -2}, {"@extra", 2}});
    EXPECT_EQ(client.reply(1)["@type"], "error");
    EXPECT_EQ(client.reply(2)["@type"], "error");
    // settle() also returns objects that the two reply() waits passed over, so a request sent
    // before either error is caught too.
    for (const json& o : client.settle()) EXPECT_NE(o["@type"], "request") << o.dump();
}
