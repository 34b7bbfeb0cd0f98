// Bad input from the network and the host, one kind per test: truncated
// bodies, wrong lengths, compression bombs and false plain lengths, invalid
// UTF-8 and UTF-16, unknown URIs and host events, and events out of order.
// The table of bad inputs in docs/testing.md is drawn from these tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RobustnessSupport.h"
#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoMessageCatalog.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "protocol/LInfoMiscMessages.h"
#include "module/ModuleFixture.h"
#include "sox/CompressedSection.h"
#include "sox/PacketError.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

std::string u32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}
std::string u16(uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

PSListItem favourite(uint32_t sid, std::string name) {
    PSListItem f;
    f.sid = sid;
    f.name = std::move(name);
    f.users = sid;
    return f;
}

std::string favourites(const std::vector<PSListItem>& list) {
    PSyncSListRes res;
    res.list = list;
    return sox::packToString(res);
}

std::string section(uint32_t plainLength, const std::string& stream) {
    return u32(plainLength) + u32(static_cast<uint32_t>(stream.size())) + stream;
}

std::string deflated(const std::string& plain) {
    std::string out;
    EXPECT_TRUE(sox::zip::deflateBytes(plain, out));
    return out;
}

}  // namespace

class BadInput : public LoggedInModuleTest {
protected:
    void SetUp() override {
        LoggedInModuleTest::SetUp();
        respondBytes(4870, favourites({favourite(1, "one"), favourite(2, "two")}));
        host.clearRecords();
        log.clear();
    }

    // Delivers a body that must end in sox::UnpackError with `what`, and
    // checks that nothing was sent, posted or written.
    void expectRefused(uint32_t uri, const std::string& body, const char* what) {
        SCOPED_TRACE(uri);
        const std::string before = robust::storeText(host.uid);
        host.clearRecords();
        robust::NoticeCounter notices(host.uid);
        try {
            respondBytes(uri, body);
            ADD_FAILURE() << "no sox::UnpackError";
        } catch (const sox::UnpackError& e) {
            if (what) {
                EXPECT_STREQ(e.what(), what);
            }
        }
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(host.events.empty());
        EXPECT_EQ(notices.count(), 0u);
        EXPECT_EQ(robust::storeText(host.uid), before);
    }
};

// A list cut short anywhere is refused whole: none of its entries is
// written, not even those that arrived complete.
TEST_F(BadInput, TruncatedBodiesAreRefusedWhole) {
    const std::string body = favourites({favourite(10, "ten"), favourite(11, "eleven"), favourite(12, "twelve")});
    for (std::size_t n = 0; n < body.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        expectRefused(4870, body.substr(0, n), nullptr);
    }
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{1, 2}));
    // Bytes after a complete body are not read.
    EXPECT_NO_THROW(respondBytes(4870, body + "trailing bytes"));
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{10, 11, 12}));
}

// Counts and lengths that claim more than the body holds are refused, and
// the claim reserves no memory beyond what the body could hold.
TEST_F(BadInput, WrongLengthsAreRefused) {
    const std::size_t heapBefore = robust::heapInUse();
    expectRefused(4870, u32(0xFFFFFFFFu) + sox::packToString(favourite(3, "x")), "pop_uint32: not enough data");
    expectRefused(4870, u32(2) + sox::packToString(favourite(3, "x")) + u32(0), nullptr);
    expectRefused(2310, u32(1) + u32(0) + u32(5) + u32(0) + u16(0xFFFF) + "abc", "pop_fetch_ptr: not enough data");
    expectRefused(768210, u32(1) + u32(2) + u32(3) + u32(0xFFFFFFFFu) + "body", "pop_fetch_ptr: not enough data");
    expectRefused(1144, u16(0) + u32(0xFFFFFFFFu) + u32(1) + u32(2), "pop_uint32: not enough data");
    expectRefused(46614, u32(0x7FFFFFFF) + u16(1) + "a", "pop_uint16: not enough data");
    expectRefused(18183, u32(0xFFFFFFFFu) + u16(257) + u16(1) + "5", "pop_uint16: not enough data");
    expectRefused(2051, u32(1) + u16(2) + u16(10) + "short", "pop_fetch_ptr: not enough data");
    EXPECT_LT(robust::heapInUse(), heapBefore + (std::size_t{1} << 20));
}

// Compressed sections: a plain length past the inflate budget is refused; a
// false one within it reserves no more than the stream can inflate to; a
// bomb inflates within its stated length;
// a stream that inflates to more than stated, a damaged or cut stream, and
// an empty one are refused.
TEST_F(BadInput, CompressedBombsAreBoundedAndFalseLengthsRefused) {
    PZipComponentInfoBig zip;
    zip.text = "component";
    zip.values = {1, 2, 3};
    const std::string plain = sox::packToString(zip);
    const std::string stream = deflated(plain);

    // Stated as 4 GiB, past the inflate budget: refused before inflating.
    expectRefused(1962, section(0xFFFFFFFFu, stream), "zip data over budget");
    // Stated longer than it inflates, within the budget: read as it inflates.
    host.clearRecords();
    EXPECT_NO_THROW(respondBytes(1962, section(static_cast<uint32_t>(plain.size() + 4096), stream)));
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{14007}));
    EXPECT_EQ(host.events[0].pointedTexts, (std::vector<std::string>{"component"}));

    // 16 MiB of zeros in a stream of a few dozen KiB, stated truly: 16 MiB
    // are inflated and the fields read from their front.
    const std::string zeros(std::size_t{16} << 20, '\0');
    const std::string bomb = deflated(zeros);
    ASSERT_LT(bomb.size(), std::size_t{100} << 10);
    host.clearRecords();
    EXPECT_NO_THROW(respondBytes(1962, section(static_cast<uint32_t>(zeros.size()), bomb)));
    EXPECT_EQ(eventIds(), (std::vector<uint32_t>{14007}));

    expectRefused(1962, section(static_cast<uint32_t>(zeros.size() - 1), bomb), "unzip error");
    expectRefused(1962, section(static_cast<uint32_t>(plain.size() - 1), stream), "unzip error");
    // Stated as 0: the stream must inflate to nothing (uncompress reads an
    // area of 0 bytes as one of 1 byte; the module does not).
    expectRefused(1368, section(0, deflated("5")), "unzip error");
    expectRefused(1962, section(0, ""), "zip data is zero");
    expectRefused(1962, section(static_cast<uint32_t>(plain.size()), stream.substr(0, stream.size() - 1)),
                  "unzip error");
    std::string damaged = stream;
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    expectRefused(1962, section(static_cast<uint32_t>(plain.size()), damaged), "unzip error");
    expectRefused(1962, section(static_cast<uint32_t>(plain.size()), "not a zlib stream"), "unzip error");
}

// Invalid UTF-8 from the network reaches the tables with U+FFFD in place of
// each bad sequence, and event texts unchanged; invalid UTF-16 from the user
// interface goes out with U+FFFD in place of each unpaired surrogate.
TEST_F(BadInput, InvalidTextsAreReplacedNotRefused) {
    respondBytes(4870, favourites({favourite(5,
                                             "\xff\xfe"
                                             "A\xc0\xaf"
                                             "B\xed\xa0\x80"
                                             "C\xe4\xb8")}));
    auto r = row(u"tblLoginSList", 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getString(col(u"strName")), u"\uFFFD\uFFFDA\uFFFDB\uFFFDC\uFFFD");

    PString serverText;
    serverText.text = "\xff\xc0 raw";
    respond(78851, serverText);
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{91012}));
    EXPECT_EQ(host.events[0].as<LInfoEvtServerText>().text, "\xff\xc0 raw");

    host.clearRecords();
    LInfoReqChangeSidRemarkName remark;
    remark.sid = 5;
    remark.remark = std::u16string(u"a") + static_cast<char16_t>(0xD800) + u"b" + static_cast<char16_t>(0xDC00);
    request(&remark);
    ASSERT_EQ(host.sent.size(), 1u);
    const std::string wire =
        "a\xef\xbf\xbd"
        "b\xef\xbf\xbd";
    EXPECT_NE(host.sent[0].body.find(u16(static_cast<uint32_t>(wire.size())) + wire), std::string::npos);
}

// A packet to a URI the module does not register, and a host event of an id
// it does not know, change nothing; the packet leaves one log line.
TEST_F(BadInput, UnknownUrisAndHostEventsAreIgnored) {
    const std::string before = robust::storeText(host.uid);
    for (uint32_t uri : {0u, 1u, 514u, 516u, 4871u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(uri);
        host.clearRecords();
        log.clear();
        EXPECT_NO_THROW(respondBytes(uri, favourites({favourite(9, "nine")})));
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] uri,  " + std::to_string(uri)}));
        EXPECT_TRUE(host.sent.empty() && host.events.empty());
    }
    struct Odd {
        uint32_t id;
        uint32_t state;
    };
    for (uint32_t id : {0u, 1u, 90000u, 90002u, 14003u, 14005u}) {
        Odd e{id, 5};
        host.deliverHostEvent(&e);
    }
    host.deliverHostEvent(nullptr);
    EXPECT_TRUE(host.sent.empty() && host.events.empty());
    EXPECT_EQ(robust::storeText(host.uid), before);
}

// Answers and events out of order. Before login and after logout the module
// has no tables: answers are decoded, the answers that post events still
// post them, and nothing is written; no database is created. Logout before
// any login, login facts without a login and a second login change nothing
// that a first one did not.
TEST(BadInputOutOfOrder, AnswersBeforeLoginAndAfterLogout) {
    LogCapture log;
    TestHost host;
    host.uid = 3030;
    LInfoModule module(&host);
    const LInfoMessageCatalog& catalog = LInfoMessageCatalog::instance();
    std::vector<uint32_t> uris(module.getResUriCount());
    module.getResUris(uris.data());

    auto deliverAll = [&] {
        for (uint32_t uri : uris) {
            SCOPED_TRACE(uri);
            const auto* entry = catalog.response(uri);
            ASSERT_NE(entry, nullptr);
            sox::BytesPacket packet(uri, 200, sox::packToString(*entry->make()));
            EXPECT_NO_THROW(module.onResponse(&packet));
        }
    };

    // Before any login: logout, facts, then every answer.
    host.loginState(12);
    LInfoHostLoginFacts facts;
    facts.udb = "early";
    host.deliverHostEvent(&facts);
    deliverAll();
    EXPECT_FALSE(Data::queryDatabase(3030)) << "an answer before login created the database";
    // The resync notice (2054) asks for both lists again even without a login.
    const std::vector<uint32_t> before = [&] {
        std::vector<uint32_t> u;
        for (const auto& s : host.sent) u.push_back(s.uri);
        return u;
    }();
    EXPECT_EQ(before, (std::vector<uint32_t>{4614, 2311}));

    // A login, then a second one: the second sends the first syncs again and
    // keeps the tables.
    host.loginState(5);
    ASSERT_TRUE(Data::queryDatabase(3030));
    host.clearRecords();
    host.loginState(5);
    EXPECT_EQ(host.sent.size(), 5u);
    ASSERT_TRUE(Data::queryDatabase(3030));

    // After logout: every answer again, with nothing written anywhere.
    host.loginState(12);
    EXPECT_FALSE(Data::queryDatabase(3030));
    host.clearRecords();
    deliverAll();
    EXPECT_FALSE(Data::queryDatabase(3030)) << "an answer after logout created the database";
    EXPECT_FALSE(host.events.empty()) << "answers that post events post them after logout too";
    host.advance(24 * 60 * 60 * 1000);
    EXPECT_FALSE(Data::queryDatabase(3030));
}
