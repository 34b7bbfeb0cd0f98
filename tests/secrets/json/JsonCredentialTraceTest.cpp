// The credential's copies in the JSON client and the logininfo-json bridge
// are wiped before their memory is given back, on every path the credential
// takes: the configuration, a "setSession" object, the module's login with
// the emulator back end, and with the transport back end the request body
// the client marshals, encodes and hands out. Every heap block freed
// meanwhile, on any thread, is looked at before it goes (a hook of this
// executable's replaced operator delete); one that still holds the
// credential, as text, in its UTF-16 form or base64-encoded at any of the
// three alignments, is a copy left behind.

#include <execinfo.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "BridgeLoop.h"
#include "logininfo/json_client.h"
#include "replaced_new/FreedSecretScan.h"

namespace {

constexpr const char kCredential[] = "Zq7-credential-long-enough-for-the-heap";
using freed_scan::base64;
using freed_scan::Disarmed;
using freed_scan::g_watch;
using freed_scan::OwnText;
using freed_scan::report;

void watchForTheCredential() { freed_scan::watchFor(kCredential); }

void config(OwnText& out, const char* backend) {
    out << R"({"backend": ")" << backend << R"(", "module": ")" LINFO_MODULE_PATH R"(", )";
    if (std::string_view(backend) == "emulator") out << R"("trace": true, )";
    out << R"("session": {"uid": 1001, "credential": ")" << kCredential << "\"}}";
}

// Receives until an object holding `what` comes, looking at each without a
// copy; fails naming what it waited for once the deadline passes.
void receiveUntil(logininfo_json_client* client, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const char* o = logininfo_json_receive(client, 0.5);
        if (o && std::strstr(o, what)) return;
    }
    Disarmed off;
    FAIL() << "no object with " << what << " within 30 s";
}

}  // namespace

TEST(JsonCredentialTrace, NoFreedBlockHoldsTheCredentialOnAnyPathOfTheClient) {
    struct Case {
        const char* backend;
        const char* sent;  // what shows that the profile request went out
    } cases[] = {
        {"emulator", R"("name":"PGetAndCheckUInfoReq")"},     // the trace of the request the emulator took
        {"transport", R"("secret":true,"service":"UInfo")"},  // the request itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        watchForTheCredential();
        OwnText text, replace;
        config(text, c.backend);
        replace << R"({"@type": "setSession", "credential": ")" << kCredential << R"(-again", "@extra": "again"})";
        g_watch.armed = true;
        logininfo_json_client* client = logininfo_json_create(text.str().c_str());
        ASSERT_NE(client, nullptr) << logininfo_json_execute(nullptr, R"({"@type":"lastError"})");
        logininfo_json_send(client, R"({"@type": "login", "@extra": "in"})");
        receiveUntil(client, c.sent);
        // The login facts carry the session's credential to the module again.
        logininfo_json_send(client, R"({"@type": "loginFacts", "wanIp": 1, "@extra": "facts"})");
        receiveUntil(client, R"("@extra":"facts")");
        // A profile request of the user interface sends it once more.
        logininfo_json_send(client, R"({"@type": "syncUInfo", "uid": 1001, "@extra": "sync"})");
        receiveUntil(client, R"("@extra":"sync")");
        logininfo_json_send(client, replace.str().c_str());
        receiveUntil(client, R"("@extra":"again")");
        logininfo_json_send(client, R"({"@type": "logout", "@extra": "out"})");
        receiveUntil(client, R"("@extra":"out")");
        // The last object handed out is given back by the next call.
        logininfo_json_execute(client, R"({"@type": "getUris"})");
        if (std::string_view(c.backend) == "transport") {
            // Received on a thread that then ends, the last object it was
            // handed being the request that holds the credential.
            logininfo_json_send(client, R"({"@type": "login", "@extra": "again"})");
            std::thread([client] { receiveUntil(client, R"("secret":true)"); }).join();
            // Never received: the objects still waiting go with the client.
            logininfo_json_send(client, R"({"@type": "syncUInfo", "uid": 1001, "@extra": "left"})");
        }
        logininfo_json_destroy(client);
        g_watch.armed = false;
        EXPECT_EQ(g_watch.found.load(), 0) << report();
    }
}

TEST(JsonCredentialTrace, NoFreedBlockHoldsTheCredentialInTheBridge) {
    // The credential comes in on a line and goes out in the marked request;
    // the lines are read in small pieces, so that the line grows.
    OwnText in;
    in << R"({"@type": "setSession", "credential": ")" << kCredential << "\", \"@extra\": \"set\"}\n"
       << R"({"@type": "login", "@extra": "in"})"
          "\n"
       << R"({"@type": "syncUInfo", "uid": 1001, "@extra": "sync"})"
          "\n"
       << R"({"@type": "logout", "@extra": "out"})"
          "\n";
    const std::string& input = in.str();
    for (const char* backend : {"emulator", "transport"}) {
        SCOPED_TRACE(backend);
        watchForTheCredential();
        OwnText text;
        config(text, backend);
        std::size_t at = 0;
        int lines = 0;
        bool marked = false;
        g_watch.armed = true;
        logininfo_json_client* client = logininfo_json_create(text.str().c_str());
        ASSERT_NE(client, nullptr);
        linfobridge::run(
            client, linfobridge::Options{},
            [&](char* buffer, std::size_t size) {
                std::size_t n = std::min<std::size_t>({size, 7, input.size() - at});
                std::memcpy(buffer, input.data() + at, n);
                at += n;
                return n;
            },
            [&](std::string_view line) {
                ++lines;
                if (line.find(R"("secret":true)") != std::string_view::npos) marked = true;
            });
        logininfo_json_destroy(client);
        g_watch.armed = false;
        EXPECT_EQ(g_watch.found.load(), 0) << report();
        EXPECT_GE(lines, 4);
        EXPECT_EQ(marked, std::string_view(backend) == "transport");
    }
}

TEST(JsonCredentialTrace, TheCheckSeesEveryFormFreedUnwiped) {
    watchForTheCredential();
    g_watch.armed = true;
    {
        std::string text(kCredential);
        std::string encoded = base64("x" + text);
        std::string encoded2 = base64("xy" + text);
        std::string encoded0 = base64(text);
    }
    g_watch.armed = false;
    EXPECT_GE(g_watch.found.load(), 4);
}
