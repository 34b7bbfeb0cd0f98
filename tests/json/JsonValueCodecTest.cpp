// The value trees and the account database's columns as JSON.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "JsonClientFixture.h"
#include "JsonTables.h"
#include "JsonValueCodec.h"
#include "tools/info/ElfExports.h"
#include "logininfo/Version.h"

using linfojson::Json;
using linfojson::JsonValueCodec;
using nlohmann::json;

// Numbers leave as JSON numbers only while a double holds them exactly, so 2^53 - 1 stays a number
// and 2^53 becomes a string. Byte strings that are valid UTF-8 become text, others an "@base64"
// object, and a value marked secret becomes null.
TEST(JsonValueCodec, ValuesAsJson) {
    struct Case {
        const char* label;
        sox::Value value;
        const char* text;
    };
    sox::Value record = sox::Value::record();
    record.add("a", sox::Value::ofNumber(1));
    record.add("b", sox::Value::list());
    // fields.back() is the "b" entry just added, so the item goes into the list inside the record,
    // which then prints as "b":[true].
    record.fields.back().second.items.push_back(sox::Value::ofBool(true));
    // The bytes case passes its length, 3, because the zero in the middle would otherwise end the
    // C string after one byte.
    const std::vector<Case> cases = {
        {"a number", sox::Value::ofNumber(42), "42"},
        {"2^53 - 1, the widest exact one", sox::Value::ofNumber((uint64_t{1} << 53) - 1), "9007199254740991"},
        {"2^53, as a string", sox::Value::ofNumber(uint64_t{1} << 53), "\"9007199254740992\""},
        {"2^64 - 1, as a string", sox::Value::ofNumber(~uint64_t{0}), "\"18446744073709551615\""},
        {"a text", sox::Value::ofBytes("Caf\xc3\xa9"), "\"Café\""},
        {"bytes", sox::Value::ofBytes(std::string("\xff\x00\x01", 3)), R"({"@base64":"/wAB"})"},
        {"a secret", sox::Value::ofBytes("demo-credential", true), "null"},
        {"a record", record, R"({"a":1,"b":[true]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(JsonValueCodec::dump(JsonValueCodec::toJson(c.value)), c.text);
        // The way back is compared only where the JSON still tells the value. A secret has become
        // null, and a number with any bit from 53 up (2^53 >> 53 is 1) has become a string, which
        // looks like a text value.
        if (!c.value.secret && !(c.value.type == sox::Value::Type::Number && c.value.number >> 53)) {
            EXPECT_EQ(JsonValueCodec::fromJson(JsonValueCodec::parse(c.text), "v"), c.value);
        }
    }
}

TEST(JsonValueCodec, Base64BothWays) {
    // The plain lengths cover each padding: three bytes take none, two take one "=", and one takes
    // two. Bytes 00 ff split into the groups 0, 15 and 60, which gives "AP8=".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(JsonValueCodec::base64Encode(plain), encoded);
        EXPECT_EQ(JsonValueCodec::base64Decode(encoded), plain);
    }
    // Besides wrong length, stray characters and misplaced padding, unused low bits must be zero.
    // "Zh==" fails because h is 33, which leaves a 1 in the four bits that "f" does not use;
    // "Zg==" is its only accepted spelling.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zm 9", "====", "Zg==Zg=="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(JsonValueCodec::base64Decode(bad));
    }
}

// The column types the client reads follow from the names; the template
// states them, and the two agree for every column.
TEST(JsonTables, EveryColumnTypeAgreesWithTheTemplate) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(LINFO_TEMPLATE_PATH));
    std::size_t columns = 0;
    for (const linfojson::JsonTables::Container& c : linfojson::JsonTables::all()) {
        // The XPath matches an element of any kind by its name attribute, so the kind is checked
        // separately against c.table below.
        auto node = doc.select_node(("//*[@name='" + c.name + "']").c_str()).node();
        ASSERT_TRUE(node) << c.name;
        EXPECT_EQ(std::string(node.name()) == "table", c.table) << c.name;
        for (const auto& col : c.columns) {
            SCOPED_TRACE(c.name + "." + col.name);
            auto x = node.find_child_by_attribute("col", "name", col.name.c_str());
            ASSERT_TRUE(x);
            EXPECT_EQ(x.attribute("type").value(), std::string(linfojson::JsonTables::typeName(col.type)));
            ++columns;
        }
    }
    // Without a lower bound the test would pass with nothing compared if all() came back empty.
    EXPECT_GT(columns, 60u);
}

TEST(JsonLibrary, ExportsOnlyTheCFunctions) {
    std::vector<std::string> exported;
    std::string error;
    ASSERT_TRUE(readElfExportedFunctions(LINFO_JSON_LIBRARY_PATH, exported, error)) << error;
    // Whole vectors are compared, so an additional, missing or reordered name fails. A new C
    // function belongs at its alphabetical place in this list.
    EXPECT_EQ(exported,
              (std::vector<std::string>{"logininfo_json_create", "logininfo_json_destroy", "logininfo_json_execute",
                                        "logininfo_json_receive", "logininfo_json_send", "logininfo_json_version"}));
}

// The version call answers without a client, with the release's version.
TEST(JsonLibrary, VersionIsTheProjects) {
    EXPECT_STREQ(logininfo_json_version(), LOGININFO_VERSION_STRING);
    EXPECT_EQ(std::string(logininfo_json_version()), std::to_string(LOGININFO_VERSION_MAJOR) + "." +
                                                         std::to_string(LOGININFO_VERSION_MINOR) + "." +
                                                         std::to_string(LOGININFO_VERSION_PATCH));
}

// The credential comes in through the configuration and setSession and goes
// out nowhere: not in a reply, an event, a notice or a field set, and not in
// the error for a malformed object that holds it.
TEST(JsonSession, TheCredentialIsNeverReturned) {
    // The tail is a non-ASCII character, while the search at the end looks for the ASCII part
    // only, so a leak is found even if the tail comes out escaped.
    const std::string secret = "s3cr3t-\xe4\xb8\xad";
    CClient client(json{{"session", {{"credential", "demo-credential"}}}});
    ASSERT_TRUE(client.handle());
    client.send({{"@type", "setSession"}, {"credential", secret}, {"@extra", 1}});
    // Two malformed objects follow: a raw control character inside a string, which JSON forbids,
    // then a string that is never closed. Both hold the credential, so a parse error that quoted
    // its input would show it.
    client.sendText("{\"@type\":\"setSession\",\"credential\":\"" + secret + "\x01\"}");
    client.sendText("{\"@type\":\"setSession\",\"credential\":\"" + secret);
    client.send({{"@type", "setSession"}, {"credential", "demo-credential"}, {"@extra", 2}});
    client.send({{"@type", "login"}, {"@extra", 3}});
    client.send({{"@type", "loginFacts"}, {"udb", "demo"}, {"@extra", 4}});
    client.send({{"@type", "getFieldSet"}, {"fieldSet", "UInfo"}, {"@extra", 5}});
    json fields = client.reply(5);
    EXPECT_TRUE(fields["columns"]["strPasswd"].is_null());
    client.send({{"@type", "logout"}, {"@extra", 6}});
    client.reply(6);
    // The field set's reply was already taken by reply(5), so its text is added to what settle
    // returns before searching.
    std::string all = json(client.settle()).dump() + fields.dump();
    EXPECT_EQ(all.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(all.find("demo-credential"), std::string::npos);
    EXPECT_NE(all.find("91000"), std::string::npos);  // the login did happen
}
