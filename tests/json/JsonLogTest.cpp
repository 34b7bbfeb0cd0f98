// The configuration's "log" of the JSON client, on the built
// liblogininfo-json.so and module: by default the level is off (no line is
// formatted) and nothing reaches standard error; "stderr" prints the
// module's lines there, "objects" gives them as "log" objects in the outbox,
// under its budget; the sink and level that were there before come back
// when the client goes; a bad setting is refused with its exact error.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "JsonClientFixture.h"
#include "fmbase/Log.h"

using nlohmann::json;

namespace {

// Standard error goes to a file while it lives; text() is what came.
class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO)) {
        if (!m_file || m_saved < 0) throw std::runtime_error("cannot capture standard error");
        std::fflush(stderr);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() {
        restore();
        std::string out;
        std::rewind(m_file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) out.append(buffer, n);
        return out;
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved;
};

json transportWithLog(const json& log) { return {{"backend", "transport"}, {"log", log}}; }

// A packet of `uri` handed to the module, and the reply awaited: the module
// logs "uri, " and the URI as it takes the packet.
void deliver(CClient& client, uint32_t uri, const std::string& extra) {
    client.send({{"@type", "packet"}, {"uri", uri}, {"body", ""}, {"@extra", extra}});
    client.reply(extra);
}

json logObject(const std::string& text) {
    return {{"@type", "log"}, {"level", 1}, {"module", "ProtocolLInfo"}, {"text", text}};
}

}  // namespace

TEST(JsonLog, ByDefaultTheLevelIsOffAndNothingReachesStandardError) {
    for (const json& config : {json::object(), json{{"log", {{"level", "debug"}, {"to", "none"}}}},
                               json{{"log", {{"level", "off"}, {"to", "objects"}}}}}) {
        SCOPED_TRACE(config.dump());
        StderrCapture capture;
        {
            CClient client(config);
            ASSERT_TRUE(client.handle());
            // Off: the module's lines are not even built.
            EXPECT_EQ(GetLogLevel(), 0);
            EXPECT_FALSE(IsLogLevelEnabled(1));
            client.send({{"@type", "login"}});
            for (const json& o : client.settle()) EXPECT_NE(o["@type"], "log") << o.dump();
        }
        EXPECT_EQ(capture.text(), "");
    }
}

TEST(JsonLog, ToStandardErrorPrintsTheModulesLines) {
    StderrCapture capture;
    {
        CClient client(transportWithLog({{"level", "error"}}));
        ASSERT_TRUE(client.handle());
        EXPECT_EQ(GetLogLevel(), 1);
        deliver(client, 78339, "a");
        deliver(client, 12345, "b");
        for (const json& o : client.settle()) EXPECT_NE(o["@type"], "log") << o.dump();
    }
    const std::string err = capture.text();
    EXPECT_NE(err.find("[ProtocolLInfo] [login] uri,  78339\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[ProtocolLInfo] [login] uri,  12345\n"), std::string::npos) << err;
}

TEST(JsonLog, ObjectsCarryEachLineInItsPlaceAndNothingGoesToStandardError) {
    StderrCapture capture;
    {
        CClient client(transportWithLog({{"level", "info"}, {"to", "objects"}}));
        ASSERT_TRUE(client.handle());
        EXPECT_EQ(GetLogLevel(), 3);
        client.send({{"@type", "packet"}, {"uri", 12345}, {"body", ""}, {"@extra", "p"}});
        // The line comes before the packet's reply, in the order it was logged.
        const char* first = logininfo_json_receive(client.handle(), 20);
        ASSERT_NE(first, nullptr) << "no object within 20 s after the packet";
        EXPECT_EQ(json::parse(first), logObject("[login] uri,  12345"));
        EXPECT_EQ(client.reply("p")["@type"], "ok");
        client.send({{"@type", "login"}});
        client.waitFor([](const json& o) { return o == logObject("[login] LInfoUserMgr::syncUInfo, uid= 0"); },
                       "the log object of syncUInfo");
    }
    EXPECT_EQ(capture.text(), "");
}

TEST(JsonLog, ObjectsAreUnderTheOutboxBudget) {
    const json object = logObject("[login] uri,  12345");
    const std::size_t size = object.dump().size();
    // A budget of the object's size exactly: it comes, the first object of
    // all. One byte less: it is dropped and counted, and the reply (shorter)
    // comes after the marker.
    const std::vector<std::pair<std::size_t, std::vector<json>>> cases = {
        {size, {object}},
        {size - 1,
         {{{"@type", "overflow"}, {"dropped", 1}, {"droppedBytes", size}}, {{"@extra", "p"}, {"@type", "ok"}}}},
    };
    for (const auto& [budget, expected] : cases) {
        SCOPED_TRACE(budget);
        json config = transportWithLog({{"level", "error"}, {"to", "objects"}});
        config["maxOutboxBytes"] = budget;
        CClient client(config);
        ASSERT_TRUE(client.handle());
        client.send({{"@type", "packet"}, {"uri", 12345}, {"body", ""}, {"@extra", "p"}});
        std::vector<json> got;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const char* text = logininfo_json_receive(client.handle(), 20);
            ASSERT_NE(text, nullptr) << "object " << i << " did not come within 20 s";
            got.push_back(json::parse(text));
        }
        EXPECT_EQ(json(got), json(expected));
    }
}

TEST(JsonLog, TheSinkAndLevelBeforeComeBackWhenTheClientGoes) {
    std::vector<std::u16string> seen;
    LogSink previous = SetLogSink([&](const LogRecord& r) { seen.push_back(r.text); });
    const int level = GetLogLevel();
    SetLogLevel(2);
    {
        CClient client(transportWithLog({{"level", "info"}, {"to", "objects"}}));
        ASSERT_TRUE(client.handle());
        DoLog(1, "test", "file", 1, "macro", u"while the client lives");
    }
    EXPECT_EQ(GetLogLevel(), 2);
    DoLog(1, "test", "file", 1, "macro", u"after");
    SetLogSink(previous);
    SetLogLevel(level);
    EXPECT_EQ(seen, std::vector<std::u16string>{u"after"});
}

TEST(JsonLog, ABadSettingIsRefusedWithItsExactError) {
    const std::string levels = "field 'log.level': expected \"off\", \"error\", \"warning\", \"info\" or \"debug\"";
    const std::string to = "field 'log.to': expected \"none\", \"stderr\" or \"objects\"";
    const std::vector<std::pair<json, std::string>> cases = {
        {"info",
         "field 'log': expected an object, {\"level\": \"off\" ... \"debug\", \"to\": \"none\", \"stderr\" or "
         "\"objects\"}"},
        {json::object(), levels},
        {{{"level", "loud"}}, levels},
        {{{"level", 3}}, levels},
        {{{"level", "Info"}}, levels},
        {{{"level", "info"}, {"to", "file"}}, to},
        {{{"level", "info"}, {"to", true}}, to},
        {{{"level", "info"}, {"where", "stderr"}}, "field 'log.where': the log setting has no such field"},
    };
    for (const auto& [log, error] : cases) {
        SCOPED_TRACE(log.dump());
        CClient client(json{{"log", log}});
        EXPECT_FALSE(client.handle());
        json last = json::parse(logininfo_json_execute(nullptr, R"({"@type":"lastError"})"));
        EXPECT_EQ(last["message"], error);
    }
    // Every level and destination is taken (what those to standard error
    // print as the module goes stays out of the test's output).
    StderrCapture capture;
    for (const char* level : {"off", "error", "warning", "info", "debug"}) {
        for (const char* where : {"none", "stderr", "objects"}) {
            SCOPED_TRACE(std::string(level) + " " + where);
            CClient client(json{{"log", {{"level", level}, {"to", where}}}});
            EXPECT_TRUE(client.handle());
        }
    }
}
