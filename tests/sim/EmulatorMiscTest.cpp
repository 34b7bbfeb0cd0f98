// The miscellaneous services of the emulator: online status, the open link,
// roaming configuration, components and templates, and the account services,
// with their pushes.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/LInfoMiscMessages.h"
#include "emulator/DemoAccount.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorAccountService.h"
#include "emulator/EmulatorMiscService.h"
#include "emulator/EmulatorState.h"
#include "sox/Unpack.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// Sends packed requests to an Emulator held in memory and decodes its answers and pushes, with no
// network between them. Most tests go through the fixture's ask, which packs a request, demands
// exactly one answer with the expected URI and code 200, keeps its raw body and returns it
// decoded. The raw body serves to show that some answers travel compressed. Several tests change
// the emulator's state and ask again, so the order of the steps within a test matters.
constexpr uint32_t kUid = 1001;

// The type chosen by the caller decides how the bytes are read, including whether they are
// inflated first. A wrong type is not noticed from the packet itself, which is why callers check
// the URI as well.
template <class Res>
Res decodeAs(const EmulatorPacket& p) {
    Res r;
    sox::unpackFromString(r, p.body);
    return r;
}

// The inflated length a compressed section announces: its first four bytes.
uint32_t announcedLength(const std::string& body) {
    // Reads just these bytes and inflates nothing, so the number can be compared with the size of
    // a separately packed plain message.
    sox::Unpack u(body.data(), body.size());
    return u.pop_uint32();
}

// The test framework builds a new fixture for each test, so each starts with a fresh emulator in
// the demo state, and kicks or stored items don't reach the next test.
class EmulatorMiscTest : public ::testing::Test {
protected:
    template <class Res>
    Res ask(uint32_t uri, const std::string& service, const sox::Marshallable& m, uint32_t answerUri) {
        std::vector<EmulatorPacket> ps = emu.onRequest(uri, service, sox::packToString(m));
        if (ps.size() != 1) {
            // A fatal assertion can't be used in a function that returns a value, so the failure
            // is recorded and an empty answer goes back. The caller carries on with default
            // fields, and `last` still holds the body of the answer before.
            ADD_FAILURE() << "request " << uri << " got " << ps.size() << " answers";
            return Res{};
        }
        EXPECT_EQ(ps[0].uri, answerUri);
        EXPECT_EQ(ps[0].code, 200u);
        // Kept before decoding, because the decoded message no longer shows whether the bytes were
        // compressed.
        last = ps[0].body;
        return decodeAs<Res>(ps[0]);
    }

    PGetOnlineStRes online(uint64_t uid) {
        PGetOnlineSt req;
        req.uid = uid;
        return ask<PGetOnlineStRes>(46358, "onlineuser_ap", req, 46614);
    }

    // Asks for an item of the demo user and checks that the answer repeats both numbers. An item
    // that was never stored comes back as an empty text, not as an error.
    std::string roaming(uint32_t item) {
        PUint32Pair req;
        req.first = kUid;
        req.second = item;
        PRoamingData res = ask<PRoamingData>(272, "default", req, 528);
        EXPECT_EQ(res.first, kUid);
        EXPECT_EQ(res.second, item);
        return res.text;
    }

    Emulator emu;
    std::string last;  // the body of the last answer
};

}  // namespace

TEST_F(EmulatorMiscTest, OnlineClientsAndKick) {
    PGetOnlineStRes res = online(kUid);
    EXPECT_EQ(res.texts, (std::vector<std::string>{"pc/windows 9.1", "mobile/android 7.4"}));
    EXPECT_EQ(res.numbers, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(online(2002).texts.empty());
    // The high 32 bits are part of the uid.
    EXPECT_TRUE(online((uint64_t{1} << 32) | kUid).texts.empty());

    PKickSomeClient kick;
    kick.uid = kUid;
    kick.first = "pc/windows 9.1";
    // The first kick removes the client, so sending the same request again finds nothing to remove
    // and gets the other result. The question in between shows that the second client is still
    // online.
    EXPECT_EQ(ask<PUint32>(46870, "onlineuser_ap", kick, 47126).value, EmulatorMiscService::kKicked);
    EXPECT_EQ(online(kUid).texts, (std::vector<std::string>{"mobile/android 7.4"}));
    EXPECT_EQ(ask<PUint32>(46870, "onlineuser_ap", kick, 47126).value, EmulatorMiscService::kNoSuchClient);
}

TEST_F(EmulatorMiscTest, OpenLinkEchoesTheBytes) {
    // The explicit length keeps the zero byte and what follows it. The bytes are sent as they are,
    // without packing, so ask can't be used here.
    const std::string bytes("\x01\x00\xffup", 5);
    std::vector<EmulatorPacket> ps = emu.onRequest(768466, "default", bytes);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].uri, 768210u);
    PXjopenLinkdDown down = decodeAs<PXjopenLinkdDown>(ps[0]);
    EXPECT_EQ(down.value1, 0u);
    EXPECT_EQ(down.value2, 0u);
    // The answer names the URI of the request it belongs to, which differs from its own URI.
    EXPECT_EQ(down.ruri, 768466u);
    EXPECT_EQ(down.body, bytes);
    EXPECT_EQ(down.text, "echo");
}

TEST_F(EmulatorMiscTest, RoamingItemsPersist) {
    EXPECT_EQ(roaming(1), "theme=dark");
    EXPECT_EQ(roaming(5), "");

    PRoamingData set;
    set.first = kUid;
    set.second = 5;
    set.text = "lang=fr";
    PSetRoamingDataRes stored = ask<PSetRoamingDataRes>(784, "default", set, 1040);
    EXPECT_EQ(stored.first, kUid);
    EXPECT_EQ(stored.second, 5u);
    EXPECT_TRUE(stored.flag);
    EXPECT_EQ(roaming(5), "lang=fr");

    // Another user's uid is answered, with the flag false, and the item keeps its text. Reading it
    // back is what proves that nothing was written.
    set.first = 2002;
    set.text = "hijack";
    EXPECT_FALSE(ask<PSetRoamingDataRes>(784, "default", set, 1040).flag);
    EXPECT_EQ(roaming(5), "lang=fr");

    PSetRoamConfig2 set2;
    set2.first = 4;
    set2.uid = kUid;
    set2.second = 6;
    // Needs more than 32 bits, so a cut to 32 bits anywhere on the way into the state would turn
    // it into 0.
    set2.value = uint64_t{1} << 40;
    set2.text = "layout=wide";
    PSetRoamingDataRes2 res2 = ask<PSetRoamingDataRes2>(1296, "default", set2, 1552);
    EXPECT_EQ(res2.value1, kUid);
    EXPECT_EQ(res2.value2, 0u);
    EXPECT_EQ(res2.value3, 4u);
    EXPECT_EQ(res2.value4, 6u);
    EXPECT_EQ(res2.value5, EmulatorMiscService::kStored);
    // The second kind of request stores more than the text, and only the state shows it: the read
    // request below returns just the text. That read also shows that both kinds write to the same
    // items.
    EXPECT_EQ(emu.state().roaming.at(6), (EmulatorRoamingItem{"layout=wide", 4, uint64_t{1} << 40}));
    EXPECT_EQ(roaming(6), "layout=wide");

    set2.uid = 2002;
    EXPECT_EQ(ask<PSetRoamingDataRes2>(1296, "default", set2, 1552).value5, EmulatorMiscService::kRefused);
}

TEST_F(EmulatorMiscTest, ComponentInformationIsSentCompressed) {
    const std::string whiteboard = R"(<component id="7" name="whiteboard" version="1.2"/>)";
    const std::string recorder = R"(<component id="9" name="recorder" version="0.9"/>)";
    struct Case {
        const char* what;
        std::vector<uint32_t> asked;
        std::string text;
        std::vector<uint32_t> ids;
    };
    // An empty request stands for all components, while a request with only unknown ids gives an
    // empty result and not all of them. The second row asks for 9, 8, 7 and expects 9, 7: the
    // order of the request is kept and the unknown 8 is dropped without an error.
    const std::vector<Case> cases{
        {"none asked: all", {}, whiteboard + "\n" + recorder, {7, 9}},
        {"in the order asked, unknown left out", {9, 8, 7}, recorder + "\n" + whiteboard, {9, 7}},
        {"only unknown", {8}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PGetComponentInfo req;
        req.kind = 1;
        req.uid = kUid;
        for (uint32_t id : c.asked) {
            PUint32String item;
            item.value = id;
            item.text = "v1";
            req.items.push_back(item);
        }
        PGetZipComponentInfoBigRes res = ask<PGetZipComponentInfoBigRes>(426, "default", req, 1962);
        EXPECT_EQ(res.first, 0u);
        EXPECT_EQ(res.second, c.ids.size());
        EXPECT_EQ(res.text, c.text);
        EXPECT_EQ(res.values, c.ids);
        // Takes the answer as its plain type, which packs without compression. The size of that
        // packing is what the compressed body must announce.
        const PZipComponentInfoBig plain = res;
        EXPECT_EQ(announcedLength(last), sox::packToString(plain).size());
        // With an empty text there is no readable word to look for in the body. Otherwise the word
        // stands in each line of the text and would be visible if the body were sent plain.
        if (!c.text.empty()) {
            EXPECT_EQ(last.find("component"), std::string::npos) << "not compressed";
        }
    }
}

TEST_F(EmulatorMiscTest, TemplateInformationIsSentCompressed) {
    PGetTemplateInfo req;
    req.kind = 2;
    req.uid = kUid;
    // The two numbers come back in the answer, the first as `second` and the third as `last`.
    // Different values keep a mix-up from passing.
    req.first = 3;
    req.third = 5;
    PGetTemplateInfoRes res = ask<PGetTemplateInfoRes>(937, "default", req, 1449);
    EXPECT_EQ(res.first, 0u);
    EXPECT_EQ(res.second, 3u);
    EXPECT_EQ(res.text1, "Guild banner");
    EXPECT_EQ(res.text2, R"(<template id="3"><banner colour="teal"/></template>)");
    EXPECT_EQ(res.last, 5u);
    EXPECT_EQ(last.find("Guild banner"), std::string::npos) << "not compressed";

    // An unknown template is still answered with code 200, which ask checks. The failure is in
    // `first`, now 1, while the number asked for is repeated and the text is empty.
    req.first = 4;
    PGetTemplateInfoRes unknown = ask<PGetTemplateInfoRes>(937, "default", req, 1449);
    EXPECT_EQ(unknown.first, 1u);
    EXPECT_EQ(unknown.second, 4u);
    EXPECT_EQ(unknown.text1, "");
}

TEST_F(EmulatorMiscTest, ComponentDownloadEchoesItsNumbers) {
    PComponentDownload req;
    req.uid = kUid;
    req.first = 7;
    req.second = 11;
    req.third = 300;
    req.fourth = 13;
    PComponentDownloadRes res = ask<PComponentDownloadRes>(427, "default", req, 683);
    EXPECT_EQ(res.value1, 0u);
    EXPECT_EQ(res.value2, 7u);
    EXPECT_EQ(res.value3, 11u);
    EXPECT_EQ(res.value4, 300u);
    EXPECT_EQ(res.value5, 13u);
    // Components 7 and 9 are the ones listed above, so 8 is unknown and the first value turns from
    // 0 to 1.
    req.first = 8;
    EXPECT_EQ(ask<PComponentDownloadRes>(427, "default", req, 683).value1, 1u);
}

TEST_F(EmulatorMiscTest, AirTicketsResolveToSids) {
    PUint32 one;
    one.value = 123456;
    PAirTicketGetSidRes found = ask<PAirTicketGetSidRes>(376, "default", one, 632);
    EXPECT_EQ(found.result, 0u);
    EXPECT_EQ(found.first, 50001u);
    EXPECT_EQ(found.second, 123456u);
    // A ticket that isn't known keeps its number in the answer, with sid 0 and a result of its
    // own.
    one.value = 999;
    PAirTicketGetSidRes missing = ask<PAirTicketGetSidRes>(376, "default", one, 632);
    EXPECT_EQ(missing.result, EmulatorAccountService::kNoSuchTicket);
    EXPECT_EQ(missing.first, 0u);
    EXPECT_EQ(missing.second, 999u);

    PAirTicketBatchGetSid batch;
    // In a batch the unknown ticket 1 is simply absent from the map, and the result stays 0. The
    // map runs from ticket to sid, so the order of the request is not kept.
    batch.values = {654321, 1, 123456};
    PAirTicketBatchGetSidRes res = ask<PAirTicketBatchGetSidRes>(888, "default", batch, 1144);
    EXPECT_EQ(res.result, 0u);
    EXPECT_EQ(res.sids, (std::map<uint32_t, uint32_t>{{123456, 50001}, {654321, 50004}}));
}

TEST_F(EmulatorMiscTest, SafetyLevelComesFromTheState) {
    PUint32 req;
    req.value = 1;
    PGetQuerySafetyLevelRes res = ask<PGetQuerySafetyLevelRes>(1138, "acct_safety", req, 1394);
    EXPECT_EQ(res.resCode, 200u);
    EXPECT_EQ(res.value, 2u);
    EXPECT_EQ(res.value2, 1u);
    EXPECT_EQ(res.text1, "medium");
    EXPECT_EQ(res.text2, "Bind a phone number to raise the level.");
}

TEST_F(EmulatorMiscTest, BeginnerCheckNeedsTheOwnAccount) {
    struct Case {
        const char* what;
        bool beginner;
        uint32_t uid;
        std::string udb;
        bool flag;
        std::string text;
    };
    // The flag needs the beginner setting and both the uid and the account name to match. The text
    // tells the two refusals apart: it is empty for someone who is not a beginner, and "unknown
    // account" when either the uid or the name is wrong.
    const std::vector<Case> cases{
        {"a beginner", true, kUid, "demo", true, "welcome, newcomer"},
        {"not a beginner", false, kUid, "demo", false, ""},
        {"another account name", true, kUid, "", false, "unknown account"},
        {"another uid", true, 2002, "demo", false, "unknown account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written straight into the running emulator's state, so one emulator serves all rows.
        // Each row sets the value anew and doesn't depend on the row before.
        emu.state().beginner = c.beginner;
        PTextPair req;
        req.value = c.uid;
        req.key = c.udb;
        PCheckBeginnerRes res = ask<PCheckBeginnerRes>(28393, "default", req, 28649);
        EXPECT_EQ(res.flag, c.flag);
        EXPECT_EQ(res.text, c.text);
    }
}

TEST_F(EmulatorMiscTest, RequestsWithoutAnAnswerAreTakenQuietly) {
    PTextPair anti;
    anti.value = kUid;
    anti.key = "itna/cbiz";
    PPushDataToServer data;
    data.uid = kUid;
    PString text;
    text.text = "hello service";
    PComponentDownload2 download;
    struct Case {
        uint32_t uri;
        const char* service;
        // Points at the messages declared above, which must outlive the table. Packing through the
        // base type lets requests of different types share one loop.
        const sox::Marshallable* req;
    };
    const std::vector<Case> cases{
        {2771, "antiserver", &anti},    {2771, "anticentralservice", &anti},
        {2771, "antipindaosvr", &anti}, {2771, "default", &anti},
        {4819, "default", &data},       {65964, "default", &text},
        {939, "default", &download},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uri) + " " + c.service);
        EXPECT_TRUE(emu.onRequest(c.uri, c.service, sox::packToString(*c.req)).empty());
        // No answer alone would not tell a request that was taken from one that was not
        // understood; the latter leaves a diagnostic.
        EXPECT_TRUE(emu.takeDiagnostics().empty());
    }
    // The same message sent to a service that doesn't take it: again no answer, but now one
    // diagnostic. The last check shows that none of these requests changed the state.
    EXPECT_TRUE(emu.onRequest(2771, "SList", sox::packToString(anti)).empty());
    EXPECT_EQ(emu.takeDiagnostics().size(), 1u);
    EXPECT_EQ(emu.state(), DemoAccount::state());
}

TEST_F(EmulatorMiscTest, MiscPushesCarryTheirArguments) {
    // Arguments are passed as text by name. Those left out get defaults, here platform 2, client 3
    // and the description "voice", while the three given ones appear in the push.
    EmulatorPacket online = emu.push("online", {{"state", "0"}, {"appId", "9"}, {"clientFrom", "pc"}});
    EXPECT_EQ(online.uri, 14184u);
    POnlineStatusNotify n = decodeAs<POnlineStatusNotify>(online);
    EXPECT_EQ(n.state, 0u);
    EXPECT_EQ(n.platform, 2u);
    EXPECT_EQ(n.client, 3u);
    EXPECT_EQ(n.appId, 9u);
    EXPECT_EQ(n.appDescription, "voice");
    EXPECT_EQ(n.clientFrom, "pc");
    // Packing the decoded push again must give the same bytes, which shows that decoding neither
    // lost nor skipped any part of the body.
    EXPECT_EQ(sox::packToString(n), online.body);

    EmulatorPacket version = emu.push("version", {{"value", "3"}, {"text", "10.0.1"}});
    EXPECT_EQ(version.uri, 1368u);
    PPushVersionInfo v = decodeAs<PPushVersionInfo>(version);
    EXPECT_EQ(v.value, 3u);
    EXPECT_EQ(v.text, "10.0.1");
    // The same two fields in a message that packs without compression, used only for its size, as
    // with the component answer above.
    PUint32String plain;
    plain.value = 3;
    plain.text = "10.0.1";
    EXPECT_EQ(announcedLength(version.body), sox::packToString(plain).size());
    EXPECT_EQ(version.body.find("10.0.1"), std::string::npos) << "not compressed";

    EmulatorPacket data = emu.push("data", {{"value", "5"}, {"key", "itna/pbiz"}, {"data", "{\"a\":1}"}});
    EXPECT_EQ(data.uri, 3027u);
    PTextPair d = decodeAs<PTextPair>(data);
    EXPECT_EQ(d.value, 5u);
    EXPECT_EQ(d.key, "itna/pbiz");
    EXPECT_EQ(d.data, "{\"a\":1}");

    // A state of 256 is refused with an exception; it is not cut to 8 bits, which would have sent
    // it as 0, the valid state used at the top.
    EXPECT_THROW(emu.push("online", {{"state", "256"}}), std::invalid_argument);
}
