// The checks of logininfo-sim serve, request by request: Host, token, Origin.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ServeGuard.h"
#include "ServeToken.h"

namespace {

// Puts a table of requests through one ServeGuard and compares each verdict, then tests the
// verdict texts, the text comparison and the token generator on their own. The guard is built from
// a fixed 64-character token and port 8123, and each table row changes one or two parts of a
// request that would otherwise pass. A verdict names the first check that failed, so the rows also
// fix the order host, token, origin. No server or socket is started here.
const std::string kToken(64, 'a');
using V = ServeGuard::Verdict;

}  // namespace

TEST(ServeGuard, EachRequestIsJudgedByHostTokenAndOrigin) {
    const ServeGuard guard(kToken, 8123);
    const std::string good = "/?token=" + kToken;
    const std::string own = "http://127.0.0.1:8123";
    struct Case {
        const char* label;
        std::string host;
        std::string target;
        std::string authorization;
        // Optional, because a missing Origin and a present one are judged differently. Without
        // one, the verdict depends on needsOrigin; with one, it is compared even when needsOrigin
        // is false, as the row "another origin" shows.
        std::optional<std::string> origin;
        bool needsOrigin;
        V verdict;
    };
    // The token rows differ from the right token by as little as possible: kToken.substr(1) has 63
    // characters and good + "a" carries 65, so neither a prefix nor a longer text may pass. The
    // last two rows fail several checks at once and fix which verdict wins.
    const std::vector<Case> cases = {
        {"the page", "127.0.0.1:8123", good, "", std::nullopt, false, V::Allow},
        {"by name", "localhost:8123", good, "", std::nullopt, false, V::Allow},
        {"token among other parameters", "127.0.0.1:8123", "/ws?x=1&token=" + kToken + "&y", "", own, true, V::Allow},
        {"bearer header", "127.0.0.1:8123", "/", "Bearer " + kToken, std::nullopt, false, V::Allow},
        {"own origin by name", "localhost:8123", good, "", std::string("http://localhost:8123"), true, V::Allow},
        {"no token", "127.0.0.1:8123", "/", "", std::nullopt, false, V::BadToken},
        {"empty token", "127.0.0.1:8123", "/?token=", "", std::nullopt, false, V::BadToken},
        {"token without value", "127.0.0.1:8123", "/?token", "", std::nullopt, false, V::BadToken},
        {"wrong token", "127.0.0.1:8123", "/?token=" + std::string(64, 'b'), "", std::nullopt, false, V::BadToken},
        {"token one short", "127.0.0.1:8123", "/?token=" + kToken.substr(1), "", std::nullopt, false, V::BadToken},
        {"token one long", "127.0.0.1:8123", good + "a", "", std::nullopt, false, V::BadToken},
        {"token in another parameter", "127.0.0.1:8123", "/?xtoken=" + kToken, "", std::nullopt, false, V::BadToken},
        {"token after the fragment", "127.0.0.1:8123", "/?a=1#token=" + kToken, "", std::nullopt, false, V::BadToken},
        {"header without Bearer", "127.0.0.1:8123", "/", kToken, std::nullopt, false, V::BadToken},
        {"another host", "evil.example:8123", good, "", std::nullopt, false, V::ForeignHost},
        {"another port", "127.0.0.1:8124", good, "", std::nullopt, false, V::ForeignHost},
        {"no port", "127.0.0.1", good, "", std::nullopt, false, V::ForeignHost},
        {"no host", "", good, "", std::nullopt, false, V::ForeignHost},
        {"host with a suffix", "127.0.0.1:8123.evil.example", good, "", std::nullopt, false, V::ForeignHost},
        {"another origin", "127.0.0.1:8123", good, "", std::string("http://evil.example"), false, V::ForeignOrigin},
        {"the other name's origin", "127.0.0.1:8123", good, "", std::string("http://localhost:8123"), true,
         V::ForeignOrigin},
        {"https origin", "127.0.0.1:8123", good, "", std::string("https://127.0.0.1:8123"), true, V::ForeignOrigin},
        {"null origin", "127.0.0.1:8123", good, "", std::string("null"), true, V::ForeignOrigin},
        {"no origin where one is needed", "127.0.0.1:8123", good, "", std::nullopt, true, V::ForeignOrigin},
        {"host first", "evil.example:8123", "/", "", std::string("http://evil.example"), true, V::ForeignHost},
        {"token before origin", "127.0.0.1:8123", "/", "", std::string("http://evil.example"), true, V::BadToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServeGuard::Request r;
        r.host = c.host;
        r.target = c.target;
        r.authorization = c.authorization;
        // A row without an origin leaves the field as Request sets it up, which check has to treat
        // as a request that sent no Origin.
        if (c.origin) r.origin = *c.origin;
        r.needsOrigin = c.needsOrigin;
        EXPECT_EQ(guard.check(r), c.verdict);
    }
}

TEST(ServeGuard, ReasonsNeverHoldTheToken) {
    // The verdicts are listed by hand, so a new one has to be added here to be covered. Allow
    // needs a text as well.
    for (V v : {V::Allow, V::ForeignHost, V::BadToken, V::ForeignOrigin}) {
        std::string reason = ServeGuard::reason(v);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.find(kToken), std::string::npos);
    }
}

TEST(ServeGuard, EqualInConstantTimeComparesWholeTexts) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    // The last row passes the length 3 explicitly, since a plain literal would end at the zero
    // byte. A comparison that stopped there would see "a" twice and call the texts equal. Only
    // results are compared here; the time taken is not measured.
    const std::vector<Case> cases = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"abc", "xbc", false},
        {"a", "", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + "|" + c.b);
        EXPECT_EQ(ServeGuard::equalInConstantTime(c.a, c.b), c.equal);
    }
}

TEST(ServeToken, TokensAre64HexDigitsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string t = ServeToken::make();
        // Fatal, so that the run stops at the first token of the wrong length. At 4 bits a digit,
        // 64 digits stand for 32 bytes.
        ASSERT_EQ(t.size(), 64u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
        seen.insert(t);
    }
    // The set drops duplicates, so any repeated token among the 100 leaves it smaller than 100.
    EXPECT_EQ(seen.size(), 100u);
}
