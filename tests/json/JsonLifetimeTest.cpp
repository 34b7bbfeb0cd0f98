// The life of a handle through the C interface: a client destroyed while
// its login still runs leaves nothing behind that could call into it later
// (the account database and its registry outlive every client), handles
// that were destroyed or never made fail cleanly, and a second client in
// the same process works after the first has gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "JsonClientFixture.h"

using nlohmann::json;

namespace {

std::string config() { return json{{"module", LINFO_MODULE_PATH}}.dump(); }

// Create, log in, destroy at once: the emulator's answers and the module's
// work still queued behind the login meet a client that is going.
void loginAndDestroyAtOnce() {
    logininfo_json_client* h = logininfo_json_create(config().c_str());
    if (!h) std::abort();
    logininfo_json_send(h, R"({"@type":"login","@extra":"gone"})");
    logininfo_json_destroy(h);
}

}  // namespace

// In a child process, so that what the process does at exit (the database
// registry notifying its subscribers) is part of the test: the child must
// exit 0, not die of a signal.
TEST(JsonLifetime, ALoginCutShortByDestroyLeavesNothingThatRunsAtExit) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < 3; ++i) loginAndDestroyAtOnce();
            std::exit(0);  // static destructors run: the registry's among them
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// In this process (AddressSanitizer sees any use of a client gone): clients
// created, logged in and destroyed at once, then one that logs in and is
// used whole, twice over.
TEST(JsonLifetime, ClientsOneAfterAnotherInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 10; ++i) loginAndDestroyAtOnce();
        CClient client(json::object());
        ASSERT_TRUE(client.handle());
        client.send({{"@type", "login"}, {"@extra", "login"}});
        ASSERT_EQ(client.reply("login")["@type"], "ok");
        json change = client.waitFor([](const json& o) { return o["@type"] == "tableChange" && o["name"] == "SList"; },
                                     "SList's tableChange");
        EXPECT_EQ(change["@extra"], "login");
        client.send({{"@type", "getTable"}, {"table", "SList"}, {"@extra", "rows"}});
        EXPECT_EQ(client.reply("rows")["rows"].size(), 4u);
        client.send({{"@type", "logout"}, {"@extra", "out"}});
        EXPECT_EQ(client.reply("out")["@type"], "ok");
    }
}

// The module keeps one instance a process, bound to the first host that
// asks for it: a second client on the same library while the first lives is
// refused (it would drive the first's module and lose it when the first
// goes); once the first has gone, a new one works whole.
TEST(JsonLifetime, ASecondClientOnTheSameModuleWaitsForTheFirstToGo) {
    auto first = std::make_unique<CClient>(json::object());
    ASSERT_TRUE(first->handle());
    first->send({{"@type", "login"}, {"@extra", "first"}});
    ASSERT_EQ(first->reply("first")["@type"], "ok");
    EXPECT_EQ(logininfo_json_create(config().c_str()), nullptr);
    EXPECT_EQ(json::parse(logininfo_json_execute(nullptr, R"({"@type":"lastError"})"))["message"],
              "the module is in use by another client of this process (it runs one instance a process): destroy "
              "that one first");
    first->send({{"@type", "logout"}, {"@extra", "out"}});
    EXPECT_EQ(first->reply("out")["@type"], "ok");
    first.reset();
    CClient second(json::object());
    ASSERT_TRUE(second.handle());
    second.send({{"@type", "login"}, {"@extra", "second"}});
    ASSERT_EQ(second.reply("second")["@type"], "ok");
    second.send({{"@type", "addFavor"}, {"sid", 50002}, {"value", 1}, {"@extra", "add"}});
    EXPECT_EQ(second.reply("add")["@type"], "ok");
    second.waitFor(
        [](const json& o) {
            return o["@type"] == "tableChange" && o["name"] == "SList" && o.value("@extra", json()) == "add";
        },
        "SList's tableChange of addFavor");
    second.send({{"@type", "logout"}, {"@extra", "out"}});
    EXPECT_EQ(second.reply("out")["@type"], "ok");
}

TEST(JsonLifetime, AHandleDestroyedOrNeverMadeFailsCleanly) {
    const std::string noClient = "the handle names no live client (destroyed, or never made)";
    logininfo_json_client* gone = logininfo_json_create(config().c_str());
    ASSERT_TRUE(gone);
    logininfo_json_send(gone, R"({"@type":"login","@extra":1})");
    logininfo_json_destroy(gone);
    auto* madeUp = reinterpret_cast<logininfo_json_client*>(static_cast<uintptr_t>(0x5eed5eed));
    for (logininfo_json_client* h : {gone, madeUp}) {
        logininfo_json_send(h, R"({"@type":"login","@extra":2})");
        EXPECT_EQ(logininfo_json_receive(h, 0), nullptr);
        EXPECT_EQ(logininfo_json_receive(h, 0.01), nullptr);
        json e = json::parse(logininfo_json_execute(h, R"({"@type":"getTable","table":"SList","@extra":3})"));
        EXPECT_EQ(e, json({{"@type", "error"}, {"message", noClient}}));
        logininfo_json_destroy(h);
        logininfo_json_destroy(h);
    }
    // A handle is never given out twice: the destroyed one still names no
    // client once another is made.
    logininfo_json_client* next = logininfo_json_create(config().c_str());
    ASSERT_TRUE(next);
    EXPECT_NE(next, gone);
    EXPECT_EQ(json::parse(logininfo_json_execute(gone, R"({"@type":"listTables"})"))["message"], noClient);
    EXPECT_EQ(json::parse(logininfo_json_execute(next, R"({"@type":"describeTable","table":"SList"})"))["@type"],
              "tableDescription");
    logininfo_json_destroy(next);
    // Execute without a client still answers.
    EXPECT_EQ(json::parse(logininfo_json_execute(nullptr, R"({"@type":"listTables"})"))["@type"], "tables");
}
