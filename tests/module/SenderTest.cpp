/*
 * Checks how an outgoing message gets its service name and what record reaches the host. The
 * routing lookup is static and is tested without a module; the two send tests go through the
 * module's sender and read host.sent. One sends a message object, the other ready-made bytes.
 */
#include <gtest/gtest.h>

#include "frame/LInfoSender.h"
#include "module/ModuleFixture.h"
#include "sox/Fields.h"

namespace {

// A small message of the test's own with two field widths, so the packed bytes are easy to work
// out by hand.
struct PTwo : sox::Message<PTwo> {
    uint32_t a = 0;
    uint16_t b = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(a, sox::U32), SOX_FIELD(b, sox::U16)); }
};

}  // namespace

TEST(SenderRouting, ExactUriMatchPicksTheService) {
    // Besides the routed URIs the table holds near misses and both ends of the range: 2566 goes to
    // SList, while 2567, 0 and 0xFFFFFFFF fall back to "default".
    struct Case {
        uint32_t uri;
        const char* service;
    } cases[] = {
        {515, "UInfo"},
        {1795, "UInfo"},
        {76547, "UInfo"},
        {77059, "UInfo"},
        {77571, "UInfo"},
        {78083, "UInfo"},
        {1286, "SList"},
        {2054, "SList"},
        {2566, "SList"},
        {3078, "SList"},
        {4102, "SList"},
        {4614, "SList"},
        {5126, "SList"},
        {2311, "SList"},
        {18183, "SList"},
        {18695, "SList"},
        {19975, "SList"},
        {20743, "SList"},
        {62727, "SList"},
        {1138, "acct_safety"},
        {46358, "onlineuser_ap"},
        {46870, "onlineuser_ap"},
        {342, "pipm"},
        {854, "pipm"},
        {1366, "pipm"},
        {1878, "pipm"},
        {2646, "pipm"},
        {9046, "pipm"},
        {9558, "pipm"},
        {361, "xauthd"},
        {873, "xauthd"},
        {1385, "xauthd"},
        // Same service number as a routed URI, but no rule by service number.
        {1802, "default"},
        {1290, "default"},
        {768210, "default"},
        {768466, "default"},
        {0, "default"},
        {2567, "default"},
        {79121, "default"},
        {0xFFFFFFFFu, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(LInfoSender::routeService(c.uri), c.service);
    }
}

using SenderTest = ModuleTest;

TEST_F(SenderTest, SendBuildsOneMessageRecord) {
    PTwo message;
    message.a = 0x01020304;
    message.b = 0x0506;
    // The URI alone decides the route: 2054 leads to SList although PTwo is just a test message.
    context().sender()->send(2054, &message);

    ASSERT_EQ(host.sent.size(), 1u);
    const SentRequest& s = host.sent[0];
    EXPECT_EQ(s.id, 90101u);
    EXPECT_EQ(s.uri, 2054u);
    // The record points at the caller's object, not at a copy.
    EXPECT_EQ(s.payload, &message);
    EXPECT_EQ(s.fixed259, 259u);
    EXPECT_EQ(s.fixed0, 0u);
    EXPECT_EQ(s.service, "SList");
    EXPECT_EQ(s.flag, 0u);
    EXPECT_EQ(s.extra, "");
    // Low byte first and without padding: 04030201 for a, 0605 for b, six bytes in all.
    EXPECT_EQ(HexText::encode(s.body), "040302010605");
}

// A service given by the caller wins; an empty one is looked up by URI. So 515 goes to UInfo when
// unnamed but to "antiserver" when that is named.
TEST_F(SenderTest, SendRawKeepsANamedServiceOrRoutes) {
    struct Case {
        uint32_t uri;
        const char* service;
        const char* expected;
    } cases[] = {{768466, "", "default"}, {515, "", "UInfo"}, {515, "antiserver", "antiserver"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        host.clearRecords();
        // The explicit length is needed because the first byte is zero, which would otherwise make
        // the string empty.
        std::string bytes("\x00\x01\xFF", 3);
        context().sender()->sendRaw(c.uri, &bytes, c.service);
        ASSERT_EQ(host.sent.size(), 1u);
        // Raw sends have their own record id, 90102 instead of the 90101 of message objects.
        EXPECT_EQ(host.sent[0].id, 90102u);
        EXPECT_EQ(host.sent[0].uri, c.uri);
        EXPECT_EQ(host.sent[0].payload, &bytes);
        EXPECT_EQ(host.sent[0].service, c.expected);
        EXPECT_EQ(host.sent[0].fixed259, 259u);
        EXPECT_EQ(host.sent[0].body, bytes);
    }
}
