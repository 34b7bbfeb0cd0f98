#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fmutility/MachineInfo.h"
#include "logininfo/LInfoEvents.h"
#include "protocol/LInfoMessageCatalog.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "protocol/LInfoPipMessages.h"
#include "protocol/LInfoCommonMessages.h"

class Pip : public LoggedInModuleTest {};

namespace {

// Gives the hex form of a text on the wire: a 16-bit length, low byte first, then the bytes. "b"
// becomes 010062, and a 300-byte text would start with 2c01. The length counts bytes, not
// characters, so the argument must already be network text.
std::string varstr(const std::string& s) {
    std::string len;
    len.push_back(static_cast<char>(s.size() & 0xFF));
    len.push_back(static_cast<char>(s.size() >> 8));
    return HexText::encode(len) + HexText::encode(s);
}

// Builds a check for events that carry just a result. The expected value is captured by copy, so
// the check stays usable after this function has returned and the table has been built.
template <class Event>
std::function<void(const PostedEvent&)> resultIs(uint16_t expected) {
    return [expected](const PostedEvent& e) { EXPECT_EQ(e.as<Event>().result, expected); };
}

// The text counterpart of resultIs. It also captures by copy, and std::string equality compares
// the full length, including zero bytes inside the text.
template <class Event>
std::function<void(const PostedEvent&)> textIs(const std::string& expected) {
    return [expected](const PostedEvent& e) { EXPECT_EQ(e.as<Event>().text, expected); };
}

}  // namespace

TEST_F(Pip, EachRequestSendsItsBytesWithTheMachineId) {
    // The machine's id as the utility library reports it (empty where the
    // machine has none); it travels unchanged.
    const std::string mid = varstr(FmUtility::minfo::getGlobalMid());
    // A row's request is created inside its send function, so nothing is sent while the table is
    // being built. The body column is hex, and the log column is the one line the request must
    // write.
    struct Case {
        const char* label;
        std::function<void()> send;
        uint32_t uri;
        const char* service;
        std::string body;
        const char* log;
    } cases[] = {
        {"allocate, empty name",
         [&] {
             // The name stays empty, which still sends its length as 0000; the field is not
             // dropped.
             LInfoReqPipAllocateChannel r;
             request(&r);
         },
         342, "pipm", "0000" + mid, "[login] LInfoPipMgr::allocateChannel"},
        {"allocate, a name converted to network text",
         [&] {
             LInfoReqPipAllocateChannel r;
             // Two UTF-16 units turn into three UTF-8 bytes, 4b c3 a9, so the length is 0300 and
             // not 0200.
             r.name = u"K\u00e9";
             request(&r);
         },
         342, "pipm",
         "0300"
         "4bc3a9" +
             mid,
         "[login] LInfoPipMgr::allocateChannel"},
        {"allocate, second form: the third text first, then the machine id, the second text and 1",
         [&] {
             LInfoReqPipAllocateChannel2 r;
             // The next row leaves this text unset and expects exactly the same body.
             r.text1 = u"unused";
             r.text2 = u"a";
             r.text3 = u"b";
             request(&r);
         },
         2646, "pipm", varstr("b") + mid + varstr("a") + "01000000", "[login] LInfoPipMgr::allocateChannel"},
        {"allocate, second form: the first text has no effect",
         [&] {
             LInfoReqPipAllocateChannel2 r;
             r.text2 = u"a";
             r.text3 = u"b";
             request(&r);
         },
         2646, "pipm", varstr("b") + mid + varstr("a") + "01000000", "[login] LInfoPipMgr::allocateChannel"},
        {"refresh channel",
         [&] {
             LInfoReqPipRefreshChannel r;
             // Four different bytes make the byte order visible: 0x05060708 travels as 08070605.
             r.channel = 0x05060708;
             request(&r);
         },
         854, "pipm", "08070605" + mid, "[login] LInfoPipMgr::refreshChannel"},
        {"release channel name: name, number, machine id",
         [&] {
             LInfoReqPipReleaseChannelName r;
             r.number = 6;
             r.name = u"x";
             request(&r);
         },
         1366, "pipm", varstr("x") + "06000000" + mid, "[login] LInfoPipMgr::releaseChannelName"},
        {"destroy channel: as refresh, another URI",
         [&] {
             LInfoReqPipDestroyChannel r;
             // Same number and same body as the refresh row; only the URI and the log line tell
             // the two requests apart.
             r.channel = 0x05060708;
             request(&r);
         },
         1878, "pipm", "08070605" + mid, "[login] LInfoPipMgr::destroyChannel"},
        {"register user, empty texts: three zero lengths, pip, machine id",
         [&] {
             // Unlike the channel and user requests to pipm, this one goes to the service
             // "default". The text "pip" is added by the module and not taken from the request.
             LInfoReqPipRegisterUser r;
             request(&r);
         },
         1290, "default",
         "0000"
         "0000"
         "0000" +
             varstr("pip") + mid,
         "[login] LInfoPipMgr::registerUser"},
        {"register user",
         [&] {
             LInfoReqPipRegisterUser r;
             r.text1 = u"udb";
             // One character but two bytes in UTF-8, hence 0200c3bc. The third text is left unset
             // and shows up as the 0000 after it.
             r.text2 = u"\u00fc";
             request(&r);
         },
         1290, "default", varstr("udb") + "0200c3bc" + "0000" + varstr("pip") + mid,
         "[login] LInfoPipMgr::registerUser"},
        {"refresh user",
         [&] {
             LInfoReqPipRefreshUser r;
             r.user = 7;
             request(&r);
         },
         9046, "pipm", "07000000" + mid, "[login] LInfoPipMgr::refreshUser"},
        {"destroy user: as refresh, another URI",
         [&] {
             LInfoReqPipDestroyUser r;
             r.user = 7;
             request(&r);
         },
         9558, "pipm", "07000000" + mid, "[login] LInfoPipMgr::destroyUser"},
        {"auth token: the text unchanged, no machine id",
         [&] {
             LInfoReqPipAuthToken r;
             // 0xff can never occur in valid UTF-8, so a text conversion along the way would
             // change the bytes. They must arrive as 74ff behind their length.
             r.bytes = std::string("t\xff", 2);
             request(&r);
         },
         361, "xauthd",
         "0200"
         "74ff",
         "[login] LInfoPipMgr::sendAuthTokenReq"},
        {"get generic information: the same body, another URI",
         [&] {
             LInfoReqPipGetInfoGeneric r;
             r.bytes = std::string("t\xff", 2);
             request(&r);
         },
         873, "xauthd",
         "0200"
         "74ff",
         "[login] LInfoPipMgr::getInfoGeneric"},
        {"set generic information: the same body, another URI",
         [&] {
             LInfoReqPipSetInfoGeneric r;
             r.bytes = std::string("t\xff", 2);
             request(&r);
         },
         1385, "xauthd",
         "0200"
         "74ff",
         "[login] LInfoPipMgr::setInfoGeneric"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops what login or the previous row left behind; the size check and the index 0 below
        // depend on it.
        host.clearRecords();
        log.clear();
        c.send();
        // An ASSERT here ends the whole test, not just this row, but it keeps the lines below from
        // indexing an empty list.
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].id, 90101u);
        EXPECT_EQ(host.sent[0].uri, c.uri);
        EXPECT_EQ(host.sent[0].service, c.service);
        EXPECT_EQ(HexText::encode(host.sent[0].body), c.body);
        EXPECT_EQ(log.texts(), (std::vector<std::string>{c.log}));
        // Sending fires no event; events come with the answers, which the next test covers.
        EXPECT_TRUE(host.events.empty());
        // Tools decode the request by its catalog entry to the same fields.
        const auto* entry = LInfoMessageCatalog::instance().request(c.uri);
        // A request URI without a catalog entry fails here, before the entry is used.
        ASSERT_NE(entry, nullptr);
        auto decoded = entry->make();
        sox::unpackFromString(*decoded, host.sent[0].body);
        // The fields decoded from the bytes must equal those the host recorded at sending, so a
        // catalog entry bound to a message with another layout is caught even when the bytes are
        // right.
        EXPECT_EQ(decoded->toValue(), host.sent[0].fields);
    }
}

TEST_F(Pip, EachAnswerFiresItsEvent) {
    PPipAllocateChannelResp allocated;
    allocated.value1 = 0x01020304;
    allocated.value2 = 0x0506;
    // The top of the 16-bit range, which must not turn negative or get cut on its way into the
    // event.
    allocated.value3 = 0xFFFF;
    PPipAllocateChannel20Resp allocated20;
    allocated20.text = "chan";
    allocated20.value1 = 1;
    allocated20.value2 = 2;
    allocated20.value3 = 3;
    allocated20.value4 = 4;
    // Packed once and used twice: complete, and with its last four bytes cut off.
    const std::string full20 = sox::packToString(allocated20);
    PPipResp result;
    // Shared by the five answers that carry only a result. Its high bit is set, so a signed
    // conversion would be noticed.
    result.result = 0xBEEF;
    PString text;
    // The length is given explicitly because the text contains a zero byte; without it the string
    // would end after "tx". All four bytes must reach the event.
    text.text = std::string("tx\x00t", 4);
    PRegisterFenmarUdbRes registered;
    registered.text = "udb";
    registered.result = 5;

    using Check = std::function<void(const PostedEvent&)>;
    // Here the body holds raw packed bytes, not hex as in the request table.
    struct Case {
        const char* label;
        uint32_t uri;
        std::string body;
        const char* log;
        uint32_t event;
        Check check;
    } cases[] = {
        {"allocated", 598, sox::packToString(allocated), "[login] LInfoPipMgr::onPipAllocateChannelResp", 91100,
         [](const PostedEvent& e) {
             const auto& r = e.as<LInfoEvtPipAllocateChannel>();
             EXPECT_EQ(r.value, 0x01020304u);
             EXPECT_EQ(r.value2, 0x0506);
             EXPECT_EQ(r.value3, 0xFFFF);
         }},
        {"allocated, second form", 2902, full20, "[login] LInfoPipMgr::onPipAllocateChannel20Resp", 91101,
         [](const PostedEvent& e) {
             const auto& r = e.as<LInfoEvtPipAllocateChannel20>();
             EXPECT_EQ(r.text, "chan");
             EXPECT_EQ(r.value1, 1u);
             EXPECT_EQ(r.value2, 2);
             EXPECT_EQ(r.value3, 3);
             EXPECT_EQ(r.value4, 4u);
         }},
        {"allocated, second form, ending after the third value", 2902, full20.substr(0, full20.size() - 4),
         "[login] LInfoPipMgr::onPipAllocateChannel20Resp", 91101,
         [](const PostedEvent& e) {
             // The four missing bytes are value4. A shorter answer is still accepted: the fields
             // before the cut keep their values and value4 reads as 0.
             const auto& r = e.as<LInfoEvtPipAllocateChannel20>();
             EXPECT_EQ(r.value3, 3);
             EXPECT_EQ(r.value4, 0u);
         }},
        {"channel refreshed", 1110, sox::packToString(result), "[login] LInfoPipMgr::onPipRefreshChannelResp", 91102,
         resultIs<LInfoEvtPipRefreshChannel>(0xBEEF)},
        {"channel name released", 1622, sox::packToString(result), "[login] LInfoPipMgr::onPipReleaseChannelNameResp",
         91103, resultIs<LInfoEvtPipReleaseChannelName>(0xBEEF)},
        {"channel destroyed", 2134, sox::packToString(result), "[login] LInfoPipMgr::onPipDestroyChannelResp", 91104,
         resultIs<LInfoEvtPipDestroyChannel>(0xBEEF)},
        {"user refreshed", 9302, sox::packToString(result), "[login] LInfoPipMgr::onPipRefreshUserResp", 91105,
         resultIs<LInfoEvtPipRefreshUser>(0xBEEF)},
        {"user destroyed", 9814, sox::packToString(result), "[login] LInfoPipMgr::onPipDestroyUserResp", 91106,
         resultIs<LInfoEvtPipDestroyUser>(0xBEEF)},
        {"user registered", 1802, sox::packToString(registered), "[login] LInfoPipMgr::onRegisterFenmarUdbResp", 91107,
         [](const PostedEvent& e) {
             EXPECT_EQ(e.as<LInfoEvtRegisterFenmarUdb>().text, "udb");
             // The answer's result field arrives under the name value in this event.
             EXPECT_EQ(e.as<LInfoEvtRegisterFenmarUdb>().value, 5);
         }},
        {"auth token: 91110, after the generic texts", 617, sox::packToString(text),
         "[login] LInfoPipMgr::onAuthTokenRes", 91110, textIs<LInfoEvtAuthToken>(text.text)},
        {"generic information got", 1129, sox::packToString(text), "[login] LInfoPipMgr::onGetInfoGenericRes", 91108,
         textIs<LInfoEvtGetInfoGeneric>(text.text)},
        {"generic information set", 1641, sox::packToString(text), "[login] LInfoPipMgr::onSetInfoGenericRes", 91109,
         textIs<LInfoEvtSetInfoGeneric>(text.text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.clearRecords();
        log.clear();
        // Raw bytes are passed in, so that the shortened body can be delivered as it is.
        respondBytes(c.uri, c.body);
        // Each answer logs two lines in this order: the general one with the URI, then the one of
        // its own handler.
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] uri,  " + std::to_string(c.uri), c.log}));
        // Exactly one event with the right id, which makes it valid for the check to read
        // events[0] as its particular type.
        ASSERT_EQ(eventIds(), (std::vector<uint32_t>{c.event}));
        c.check(host.events[0]);
        // No answer leads to a further request.
        EXPECT_TRUE(host.sent.empty());
    }
}
