#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/LInfoMessageCatalog.h"
#include "logininfo/LInfoRequests.h"
#include "misc/LInfoMiscMgr.h"
#include "module/ModuleFixture.h"
#include "sox/PacketError.h"
#include "wire/WireTestSupport.h"

// The requests of the misc services: what each record sends, to which
// service, and what it logs. The own uid is 1001 (e9030000), the public
// address 127.0.0.1 (7f000001) and property 106 is 0x00051234, of which the
// requests carry the low 16 bits (3412).
class MiscRequests : public ModuleTest {
protected:
    // The module has to exist before login(), and login() comes last because it clears the host's
    // records and the log. The tests therefore start with both empty.
    void SetUp() override {
        ModuleTest::SetUp();
        host.value106 = 0x00051234;
        login();
    }
};

namespace {

// Expected bodies are written as hex in wire order, lowest byte first: 1001 is 0x03e9 and becomes
// e9 03 00 00. The 8-byte form adds four zero bytes and is what the onlineuser_ap requests begin
// with.
const std::string kUid = "e9030000";
const std::string kUid64 = "e903000000000000";

// Gives the hex of a text with its 16-bit length in front, low byte first: "ab" becomes 0200 6162.
// It is meant for texts of up to 65535 bytes; the upper bits of a greater size would be lost.
std::string varstr(const std::string& s) {
    std::string len;
    len.push_back(static_cast<char>(s.size() & 0xFF));
    len.push_back(static_cast<char>(s.size() >> 8));
    return HexText::encode(len) + HexText::encode(s);
}

}  // namespace

TEST_F(MiscRequests, EachRecordSendsItsBytesToItsService) {
    // The records built below store addresses of these objects and the lambdas capture them by
    // reference, so they are declared here, outside the cases, and live through the whole loop.
    const std::string empty;
    const std::string ab = "ab";
    const std::string a = "a";
    const std::string bc = "bc";
    const std::string x = "x";
    const std::string t = "t";
    const std::string hi = "hi";
    const std::string data = "d";
    const std::string keyBiz = "itna/biz";
    const std::vector<LInfoComponentItem> noItems;
    const std::vector<LInfoComponentItem> twoItems{{5, "a"}, {6, "bc"}};
    const std::vector<uint32_t> noValues;
    // 0x0200 has its one set bit in the second byte, so it must appear as 00020000; a wrong byte
    // order would show.
    const std::vector<uint32_t> twoValues{1, 0x0200};

    struct Case {
        const char* label;
        // Builds the record and makes the request in one go, so the record lives on the lambda's
        // stack for exactly as long as the call needs it.
        std::function<void()> send;
        uint32_t uri;
        const char* service;
        std::string body;
        std::vector<std::string> log;
    } cases[] = {
        {"online status, empty text: the 8-byte uid and a zero length",
         [&] {
             LInfoReqGetOnlineStatus r;
             r.text = &empty;
             request(&r);
         },
         46358,
         "onlineuser_ap",
         kUid64 + "0000",
         {"[login] LInfoMiscMgr::getOnlineStatus"}},
        {"online status",
         [&] {
             LInfoReqGetOnlineStatus r;
             r.text = &ab;
             request(&r);
         },
         46358,
         "onlineuser_ap",
         kUid64 + varstr("ab"),
         {"[login] LInfoMiscMgr::getOnlineStatus"}},
        {"kick: the two texts in request order, no log line",
         [&] {
             // The lengths differ, which makes an exchange visible: 0100 61 has to come before
             // 0200 6263.
             LInfoReqKickSomeClient r;
             r.first = &a;
             r.second = &bc;
             request(&r);
         },
         46870,
         "onlineuser_ap",
         kUid64 + varstr("a") + varstr("bc"),
         {}},
        {"roaming fetch",
         [&] {
             LInfoReqSyncRoamConfig r;
             r.item = 7;
             request(&r);
         },
         272,
         "default",
         kUid + "07000000",
         {"[login] LInfoMiscMgr::syncRoamConfig"}},
        {"roaming store, empty text: ten bytes",
         [&] {
             // An empty text is still something to store, so the packet goes out with a zero
             // length: 4 bytes of uid, 4 of item and 2 of length. A null pointer is the case that
             // suppresses the request.
             LInfoReqSetRoamConfig r;
             r.item = 7;
             r.text = &empty;
             request(&r);
         },
         784,
         "default",
         kUid + "07000000" + "0000",
         {"[login] LInfoMiscMgr::setRoamConfig"}},
        {"roaming store, extended: the uid between the two numbers, then the uint64",
         [&] {
             // The uid comes second here, not first as in the plain store, and the value 3 takes
             // eight bytes.
             LInfoReqSetRoamConfig2 r;
             r.first = 1;
             r.second = 2;
             r.value = 3;
             r.text = &x;
             request(&r);
         },
         1296,
         "default",
         "01000000" + kUid + "02000000" + "0300000000000000" + varstr("x"),
         {"[login] LInfoMiscMgr::setRoamConfig2"}},
        {"component information, no items: 21 bytes",
         [&] {
             // The sum is 1 + 4 + 4 + 2 + 4 + 2 + 4 = 21 bytes, of which the last four are the
             // item count. An empty list is sent; it is not treated like an absent one.
             LInfoReqGetComponentInfo r;
             r.items = &noItems;
             request(&r);
         },
         426,
         "default",
         "01" + kUid + "00000000" + "3412" + "7f000001" + "0000" + "00000000",
         {"[login] LInfoMiscMgr::getComponentInfo"}},
        {"component information, two items in request order",
         [&] {
             LInfoReqGetComponentInfo r;
             r.items = &twoItems;
             // Set to non-zero values to show that neither reaches the packet: no 8 or 9 appears
             // in the expected body.
             r.unused1 = 8;
             r.unused2 = 9;
             request(&r);
         },
         426,
         "default",
         "01" + kUid + "00000000" + "3412" + "7f000001" + "0000" + "02000000" + "05000000" + varstr("a") + "06000000" +
             varstr("bc"),
         {"[login] LInfoMiscMgr::getComponentInfo"}},
        {"template information: leading 2, trailing empty text, no log line",
         [&] {
             // The three numbers stay together in the body even though the record's text is set
             // between them here; the text follows after the two bytes 3412.
             LInfoReqGetTemplateInfo r;
             r.first = 1;
             r.second = 2;
             r.text = &t;
             r.third = 3;
             request(&r);
         },
         937,
         "default",
         "0200" + kUid + "01000000" + "02000000" + "03000000" + "3412" + varstr("t") + "0000",
         {}},
        {"component download: the fourth number before value106, the third after it as uint16",
         [&] {
             LInfoReqComponentDownload r;
             r.first = 1;
             r.second = 2;
             // Two different bytes, so that both the position and the order of the uint16 can be
             // seen: 0403 after 3412.
             r.third = 0x0304;
             r.fourth = 4;
             request(&r);
         },
         427,
         "default",
         "0000" + kUid + "01000000" + "02000000" + "04000000" + "3412" + "0403" + "0000",
         {}},
        {"component download 2: the third number as one byte",
         [&] {
             LInfoReqComponentDownload2 r;
             r.first = 1;
             r.second = 2;
             // Takes the same place as in the request before but is one byte wide, so the whole
             // body is one byte shorter.
             r.third = 0x05;
             r.fourth = 4;
             request(&r);
         },
         939,
         "default",
         "0000" + kUid + "01000000" + "02000000" + "04000000" + "3412" + "05" + "0000",
         {}},
        {"air ticket",
         [&] {
             LInfoReqAirTicketGetSid r;
             r.value = 0x11;
             request(&r);
         },
         376,
         "default",
         "11000000",
         {}},
        {"air tickets, no values: only the count",
         [&] {
             LInfoReqAirTicketBatchGetSid r;
             // The pointer is valid and the list behind it is empty, so a packet with a count of 0
             // leaves. This differs from a null pointer, which sends nothing.
             r.values = &noValues;
             request(&r);
         },
         888,
         "default",
         "00000000",
         {}},
        {"air tickets",
         [&] {
             LInfoReqAirTicketBatchGetSid r;
             r.values = &twoValues;
             request(&r);
         },
         888,
         "default",
         "02000000"
         "01000000"
         "00020000",
         {}},
        {"safety level",
         [&] {
             LInfoReqGetQuerySafetyLevel r;
             r.value = 9;
             request(&r);
         },
         1138,
         "acct_safety",
         "09000000",
         {}},
        {"beginner check: uid, account name, empty text",
         [&] {
             // The record supplies no data of its own: the uid and the name "alice" come from the
             // host.
             LInfoReqCheckBeginner r;
             request(&r);
         },
         28393,
         "default",
         kUid + varstr("alice") + "0000",
         {}},
        {"service text",
         [&] {
             LInfoReqSendServiceText r;
             r.text = &hi;
             request(&r);
         },
         65964,
         "default",
         varstr("hi"),
         {}},
        {"data push with the flag clear: through the routing table, key not looked up",
         [&] {
             // The key is one that selects an anti service when the flag is set. With the flag at
             // 0 the packet goes to "default" under 4819 instead, and carries 3412 and an empty
             // text after the data.
             LInfoReqPushDataToServer r;
             r.key = &keyBiz;
             r.data = &data;
             r.flag = 0;
             request(&r);
         },
         4819,
         "default",
         kUid + varstr("itna/biz") + varstr("d") + "3412" + "0000",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.clearRecords();
        log.clear();
        c.send();
        // One request must give exactly one packet. The check is fatal because the lines below
        // read sent[0].
        ASSERT_EQ(host.sent.size(), 1u);
        // Marks a send in which the host receives a message and packs it; the raw sends in the
        // later tests arrive as 90102.
        EXPECT_EQ(host.sent[0].id, 90101u);
        EXPECT_EQ(host.sent[0].uri, c.uri);
        EXPECT_EQ(host.sent[0].service, c.service);
        EXPECT_EQ(HexText::encode(host.sent[0].body), c.body);
        EXPECT_EQ(log.texts(), c.log);
        EXPECT_TRUE(host.events.empty());
        // Tools decode the request by its catalog entry to the same fields.
        const auto* entry = LInfoMessageCatalog::instance().request(c.uri);
        // Without an entry there is nothing to decode with, and the next line would follow a null
        // pointer.
        ASSERT_NE(entry, nullptr);
        auto decoded = entry->make();
        sox::unpackFromString(*decoded, host.sent[0].body);
        // The sent bytes are unpacked into a fresh message from the catalog and must give back the
        // field values the host recorded. An entry whose type reads the fields differently fails
        // here even when the bytes themselves are right.
        EXPECT_EQ(decoded->toValue(), host.sent[0].fields);
    }
}

TEST_F(MiscRequests, BeginnerCheckWithoutAnAccountName) {
    // Cleared after the login, so the name has to be read from the host when the request is made.
    // The packet is still sent, with a zero length in place of the name.
    host.udb.clear();
    LInfoReqCheckBeginner r;
    request(&r);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(HexText::encode(host.sent[0].body), kUid + "0000" + "0000");
}

TEST_F(MiscRequests, OpenLinkPacketsLeaveUnchangedThroughSendRaw) {
    // The first packet has a leading zero byte, hence the explicit length of 3. The second is
    // empty and is sent all the same, since only the pointer decides whether there is something to
    // send.
    for (const std::string& packet : {std::string("\x00\x01\xff", 3), std::string()}) {
        SCOPED_TRACE(HexText::encode(packet));
        host.clearRecords();
        log.clear();
        LInfoReqSendXJOpenLinkMsg r;
        r.packet = &packet;
        request(&r);
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].id, 90102u);
        EXPECT_EQ(host.sent[0].uri, 768466u);
        EXPECT_EQ(host.sent[0].service, "default");
        // Compares addresses, not contents: the module passes on the caller's pointer, so the
        // string must stay alive and unchanged until the request returns.
        EXPECT_EQ(host.sent[0].payload, &packet) << "the user interface's bytes, not a copy";
        EXPECT_EQ(host.sent[0].body, packet);
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] LInfoMiscMgr::sendXJOpenLinkMsg"}));
    }
}

// With the flag set, the uid, key and data are packed here and handed to
// sendRaw under 2771, with the anti service that the key names exactly.
TEST_F(MiscRequests, DataPushWithTheFlagSetNamesTheAntiServiceByItsKey) {
    const std::string data = "payload";
    // The key must match in full. A changed case, a trailing space or a missing last letter falls
    // back to "default", and so does an empty key; the packet is sent in all of these cases.
    struct Case {
        std::string key;
        uint8_t flag;
        const char* service;
    } cases[] = {
        {"itna/biz", 1, "antiserver"},
        {"itna/cbiz", 1, "anticentralservice"},
        {"itna/pbiz", 1, "antipindaosvr"},
        {"itna/cbiz", 0x80, "anticentralservice"},  // any non-zero flag
        {"ITNA/BIZ", 1, "default"},                 // letter case counts
        {"itna/biz ", 1, "default"},
        {"itna/bi", 1, "default"},
        {"", 1, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        host.clearRecords();
        LInfoReqPushDataToServer r;
        r.key = &c.key;
        r.data = &data;
        r.flag = c.flag;
        request(&r);
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].id, 90102u);
        EXPECT_EQ(host.sent[0].uri, 2771u);
        EXPECT_EQ(host.sent[0].service, c.service);
        // No uint16 and no trailing empty text.
        EXPECT_EQ(HexText::encode(host.sent[0].body), kUid + varstr(c.key) + varstr(data));
    }
    // The loop does not clear the log, so this one check covers the requests of all the cases.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MiscRequests, TextsTooLongForTheirFieldAreNotSent) {
    // A 16-bit length reaches 65535, so this is the shortest text that no longer fits.
    const std::string tooLong(65536, 'k');
    const std::string data = "d";
    LInfoReqPushDataToServer anti;
    anti.key = &tooLong;
    anti.data = &data;
    anti.flag = 1;
    // Packed by the module itself: the error leaves the request call.
    EXPECT_EQ(wiretest::thrownText<sox::PackError>([&] { request(&anti); }), "push_varstr: varstr too big");
    // The error occurs while the bytes are being put together, before anything is handed to the
    // host.
    EXPECT_TRUE(host.sent.empty());

    // Packed by the host while it sends.
    LInfoReqSetRoamConfig roam;
    roam.text = &tooLong;
    // Called without a catch on purpose of the check: here the error must not leave the request.
    // The host notes it in packErrors and records no packet.
    request(&roam);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(host.packErrors, (std::vector<std::string>{"push_varstr: varstr too big"}));
}

// A record whose pointer field is null has nothing to send: it sends,
// posts and logs nothing.
TEST_F(MiscRequests, RecordsWithANullPointerDoNothing) {
    // Fills the other pointer of records that have two, so that exactly one is null and both
    // checks are exercised separately.
    const std::string text = "t";
    struct Case {
        const char* label;
        std::function<void()> send;
    } cases[] = {
        {"component information without items",
         [&] {
             LInfoReqGetComponentInfo r;
             request(&r);
         }},
        {"template information without text",
         [&] {
             LInfoReqGetTemplateInfo r;
             request(&r);
         }},
        {"air tickets without values",
         [&] {
             LInfoReqAirTicketBatchGetSid r;
             request(&r);
         }},
        {"data push without key",
         [&] {
             LInfoReqPushDataToServer r;
             r.data = &text;
             // With the flag set the key would be used to choose the service, so this case covers
             // the null key on the raw path.
             r.flag = 1;
             request(&r);
         }},
        {"data push without data",
         [&] {
             LInfoReqPushDataToServer r;
             r.key = &text;
             request(&r);
         }},
        {"open link without packet",
         [&] {
             LInfoReqSendXJOpenLinkMsg r;
             request(&r);
         }},
        {"service text without text",
         [&] {
             LInfoReqSendServiceText r;
             request(&r);
         }},
        {"online status without text",
         [&] {
             LInfoReqGetOnlineStatus r;
             request(&r);
         }},
        {"kick without first text",
         [&] {
             LInfoReqKickSomeClient r;
             r.second = &text;
             request(&r);
         }},
        {"kick without second text",
         [&] {
             LInfoReqKickSomeClient r;
             r.first = &text;
             request(&r);
         }},
        {"roaming store without text",
         [&] {
             LInfoReqSetRoamConfig r;
             request(&r);
         }},
        {"extended roaming store without text",
         [&] {
             LInfoReqSetRoamConfig2 r;
             request(&r);
         }},
    };
    // Nothing is cleared between the cases. Each must leave all four lists empty, so a leftover
    // from an earlier case would also make the later ones fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.send();
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(host.events.empty());
        EXPECT_TRUE(log.lines().empty());
        // Also rules out that a packet was begun and then dropped because of a packing error,
        // which an empty sent list alone would not show.
        EXPECT_TRUE(host.packErrors.empty());
    }
}
