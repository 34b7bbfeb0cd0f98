// The module's temporary copies of the credential are wiped before their
// memory is given back. Every heap block freed while the module runs is
// looked at before it goes (a hook of this executable's replaced operator
// delete), and one that still holds the credential, in its network (UTF-8)
// or its application (UTF-16) form, is a copy left behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "frame/LInfoContext.h"
#include "frame/LInfoModule.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "protocomm/ProtoA2U.h"
#include "replaced_new/ReplacedNew.h"
#include "support/TestHost.h"

namespace {

// What the freed-block check looks for, and what it found. Plain globals:
// the check runs inside operator delete and must not allocate.
struct Watch {
    bool armed = false;
    char utf8[128] = {};
    std::size_t utf8Size = 0;
    char utf16[256] = {};
    std::size_t utf16Size = 0;
    int found = 0;
};
Watch g_watch;

bool contains(const unsigned char* block, std::size_t size, const char* needle, std::size_t n) {
    if (n == 0 || size < n) return false;
    for (std::size_t i = 0; i + n <= size; ++i) {
        if (block[i] == static_cast<unsigned char>(needle[0]) && std::memcmp(block + i, needle, n) == 0) return true;
    }
    return false;
}

void inspect(void* p, std::size_t, std::size_t usable, uint64_t) noexcept {
    if (!g_watch.armed) return;
    const auto* block = static_cast<const unsigned char*>(p);
    if (contains(block, usable, g_watch.utf8, g_watch.utf8Size) ||
        contains(block, usable, g_watch.utf16, g_watch.utf16Size)) {
        ++g_watch.found;
    }
}

constexpr replaced_new::Hooks kHooks{nullptr, nullptr, inspect};
[[maybe_unused]] const bool g_installed = (replaced_new::setHooks(&kHooks), true);

// The host's own copies (its property, the request it marshals and keeps)
// are the host's business: the check is off while the host works.
class WatchedHost : public TestHost {
public:
    void sendRequest(const void* record) override {
        const bool was = std::exchange(g_watch.armed, false);
        TestHost::sendRequest(record);
        g_watch.armed = was;
    }
    int postEvent(const void* record) override {
        const bool was = std::exchange(g_watch.armed, false);
        const int result = TestHost::postEvent(record);
        g_watch.armed = was;
        return result;
    }
};

void watchFor(const std::string& credential, const std::u16string& asText) {
    g_watch = Watch{};
    ASSERT_LE(credential.size(), sizeof g_watch.utf8);
    ASSERT_LE(asText.size() * 2, sizeof g_watch.utf16);
    std::memcpy(g_watch.utf8, credential.data(), credential.size());
    g_watch.utf8Size = credential.size();
    std::memcpy(g_watch.utf16, asText.data(), asText.size() * 2);
    g_watch.utf16Size = asText.size() * 2;
}

}  // namespace

TEST(CredentialTrace, NoFreedBlockHoldsTheCredentialOnAnyPath) {
    struct Case {
        const char* label;
        std::string credential;
        std::u16string text;  // its application form, as stored
    } cases[] = {
        {"valid UTF-8", "Zq7-credential-long-enough-for-the-heap", u"Zq7-credential-long-enough-for-the-heap"},
        // Not valid UTF-8: the conversion takes another way. The search looks
        // for the readable part, which every copy contains.
        {"not valid UTF-8", "Zq7-credential-long-enough\xff-for-the-heap", u"Zq7-credential-long-enough"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WatchedHost host;
        host.uid = 1001;
        host.udb = "alice";
        host.passwd = c.credential;
        host.clientVersion = "3.9.1";
        LInfoHostLoginFacts facts;
        facts.passwd = c.credential;
        watchFor(c.credential.substr(0, 26), c.text.substr(0, 26));
        {
            LInfoModule module(&host);
            g_watch.armed = true;
            // Login: the session's credential is copied into the account
            // record and sent with the profile request.
            host.loginState(5);
            // The login facts carry it again.
            host.deliverHostEvent(&facts);
            // The profile retry and a profile request from the user
            // interface send it again.
            host.advance(2 * 60 * 1000 + 1);
            LInfoReqSyncUInfo sync;
            sync.uid = 1001;
            module.onRequest(&sync);
            // The record holds it until logout, which discards it.
            host.loginState(12);
            g_watch.armed = false;
            EXPECT_GE(host.sent.size(), 3u);
        }
        EXPECT_EQ(g_watch.found, 0) << "freed blocks that still held the credential";
        Data::dropDatabase(1001);
    }
}

TEST(CredentialTrace, TheCheckSeesACopyFreedUnwiped) {
    // The check itself: a copy freed as it is is found.
    watchFor("Zq7-credential-long-enough", u"Zq7-credential-long-enough");
    g_watch.armed = true;
    {
        std::string copy("Zq7-credential-long-enough-for-the-heap");
        std::u16string text = ProtoA2U::net2app(copy);
        EXPECT_EQ(text.size(), copy.size());
    }
    g_watch.armed = false;
    EXPECT_EQ(g_watch.found, 2);
}
