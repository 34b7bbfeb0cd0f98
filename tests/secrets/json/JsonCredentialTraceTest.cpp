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
#include "replaced_new/ReplacedNew.h"

namespace {

constexpr const char kCredential[] = "Zq7-credential-long-enough-for-the-heap";

// What the freed-block check looks for, and what it found. Plain globals:
// the check runs inside operator delete, on any thread, and must not
// allocate.
struct Needle {
    char bytes[96] = {};
    std::size_t size = 0;
};
struct Watch {
    std::atomic<bool> armed{false};
    Needle needles[6];  // text (two slices), UTF-16, base64 at three alignments
    std::size_t count = 0;
    std::atomic<int> found{0};
    // Where the first few were freed, for the failure's message.
    void* where[4][24] = {};
    int depth[4] = {};
};
Watch g_watch;

bool contains(const unsigned char* block, std::size_t size, const Needle& n) {
    if (n.size == 0 || size < n.size) return false;
    for (std::size_t i = 0; i + n.size <= size; ++i) {
        if (block[i] == static_cast<unsigned char>(n.bytes[0]) && std::memcmp(block + i, n.bytes, n.size) == 0)
            return true;
    }
    return false;
}

void inspect(void* p, std::size_t, std::size_t usable, uint64_t) noexcept {
    if (!g_watch.armed.load()) return;
    const auto* block = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < g_watch.count; ++k) {
        if (contains(block, usable, g_watch.needles[k])) {
            const int i = g_watch.found.fetch_add(1);
            if (i < 4) g_watch.depth[i] = backtrace(g_watch.where[i], 24);
            return;
        }
    }
}

constexpr replaced_new::Hooks kHooks{nullptr, nullptr, inspect};
[[maybe_unused]] const bool g_installed = (replaced_new::setHooks(&kHooks), true);

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int s : {18, 12, 6, 0}) out += kAlphabet[(n >> s) & 63];
    }
    return out;
}

void watchForTheCredential() {
    g_watch.count = 0;
    g_watch.found = 0;
    auto add = [](std::string_view bytes) {
        Needle& n = g_watch.needles[g_watch.count++];
        ASSERT_LE(bytes.size(), sizeof n.bytes);
        std::memcpy(n.bytes, bytes.data(), bytes.size());
        n.size = bytes.size();
    };
    const std::string_view c(kCredential);
    add(c.substr(0, 26));
    // A copy cleared but not wiped has lost its first byte only.
    add(c.substr(10, 26));
    std::string utf16;
    for (char ch : c.substr(0, 26)) utf16 += {ch, '\0'};
    add(utf16);
    // Base64 of the credential preceded by 0, 1 or 2 other bytes: past the
    // first group of four, the letters depend on the credential only (and
    // a cleared copy has lost no more than those).
    for (std::size_t lead = 0; lead < 3; ++lead) {
        std::string shifted = std::string(lead, 'x') + std::string(c);
        std::string encoded = base64(shifted.substr(0, shifted.size() / 3 * 3));
        add(std::string_view(encoded).substr(4, 24));
    }
}

// The check is off while this is alive: the test's own copies are its own.
struct Disarmed {
    bool was = g_watch.armed.exchange(false);
    ~Disarmed() { g_watch.armed = was; }
};

std::string report() {
    Disarmed off;
    std::string out = std::to_string(g_watch.found.load()) + " freed blocks held the credential";
    for (int i = 0; i < std::min(g_watch.found.load(), 4); ++i) {
        out += "\nfreed at:";
        char** names = backtrace_symbols(g_watch.where[i], g_watch.depth[i]);
        for (int k = 0; names && k < g_watch.depth[i]; ++k) out += std::string("\n  ") + names[k];
        std::free(names);
    }
    return out;
}

// A text of the test's own that holds the credential: built in place (no
// temporary copy of it goes unwiped, to come back as stale bytes inside a
// later block), wiped when it goes.
class OwnText {
public:
    OwnText() { m_text.reserve(1024); }
    ~OwnText() { explicit_bzero(m_text.data(), m_text.capacity()); }
    OwnText(const OwnText&) = delete;
    OwnText& operator=(const OwnText&) = delete;
    OwnText& operator<<(std::string_view part) {
        EXPECT_LE(m_text.size() + part.size(), m_text.capacity()) << "the text would move";
        m_text.append(part);
        return *this;
    }
    const std::string& str() const { return m_text; }

private:
    std::string m_text;
};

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
