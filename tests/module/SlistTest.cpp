/*
 * Covers the favourite channels in tblLoginSList, from the byte layout of one item to the rows
 * that server answers leave behind. Requests are checked as packed bytes in host.sent and must not
 * alter the table; the matching respond() call does that. Most tests first seed rows with a 4870
 * sync, so that columns an answer should leave alone hold known values. Session information is the
 * exception, ending as an event in host.events, and setSList is called on the store directly.
 */
#include <gtest/gtest.h>

#include "protocol/LInfoSlistMessages.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "store/LInfoDCHelper.h"
#include "sox/PropSet.h"

namespace {

// Nearly every member gets a value that is neither zero nor empty, so a column that is wrongly
// reset by a later partial update shows up. The asid is sid + 1, which keeps the two apart.
PSListItem favourite(uint32_t sid, const char* name, const char* remark = "") {
    PSListItem i;
    i.sid = sid;
    i.asid = sid + 1;
    i.pid = 7;
    i.users = 30;
    i.name = name;
    i.owner = 9;
    i.type = 2;
    i.limit = true;
    i.isPublic = true;
    i.logoIndex = 4;
    i.custLogoUrl = "http://logo";
    i.remark = remark;
    i.collectedType = 3;
    return i;
}

PSyncSListRes listOf(std::vector<PSListItem> items) {
    PSyncSListRes res;
    res.list = std::move(items);
    return res;
}

}  // namespace

class Slist : public LoggedInModuleTest {};

TEST_F(Slist, FavouriteItemWireLayout) {
    PSListItem i = favourite(0x64, "ab", "r");
    // Integers are four bytes, low byte first, so 30 users is 1e000000. Strings carry a two-byte
    // length before their bytes: "ab" is 0200 then 6162, and the 11 characters of the address give
    // 0b00. The type and both flags take a single byte, and there is no padding between members.
    EXPECT_EQ(HexText::encode(sox::packToString(i)),
              "64000000"
              "65000000"
              "07000000"
              "1e000000"
              "02006162"
              "09000000"
              "02"
              "01"
              "01"
              "04000000"
              "0b00" +
                  HexText::encode("http://logo") +
                  "010072"
                  "03000000");
}

TEST_F(Slist, SyncLeavesExactlyTheListedChannels) {
    respond(4870, listOf({favourite(1, "one"), favourite(2, "two"), favourite(3, "three")}));
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{1, 2, 3}));
    auto r = row(u"tblLoginSList", 2);
    EXPECT_EQ(r->getDword(col(u"dwAsid")), 3u);
    EXPECT_EQ(r->getDword(col(u"dwType")), 2u);
    EXPECT_TRUE(r->getBool(col(u"bPublic")));
    EXPECT_EQ(text(r, u"strCustLogoUrl"), "http://logo");
    EXPECT_EQ(r->getDword(col(u"dwCollectedType")), 3u);

    // A kept row is updated in place: the second sync removes one row and
    // adds one, and changes the rest.
    std::vector<Data::ChangeNotice> notices;
    auto t = table(u"tblLoginSList");
    auto sub = t->subscribe([&](const Data::ChangeNotice& n) { notices.push_back(n); });
    // Drops the first sync's line, so the log check below sees the second sync alone.
    log.clear();
    respond(4870, listOf({favourite(2, "two'"), favourite(4, "four"), favourite(4, "four again")}));
    t->unsubscribe(sub);
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(text(row(u"tblLoginSList", 4), u"strName"), "four again");
    // Unlike the quick list, this sync raises two notices, with removals first. Rows 1, 2, 3 meet
    // the entries 2, 4, 4: sids 1 and 3 go in the first notice, then 4 is added and 2 changed in
    // the second. The repeated 4 counts as one added row, not as an addition and a change.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].removed, 2u);
    EXPECT_EQ(notices[1].added, 1u);
    EXPECT_EQ(notices[1].changed, 1u);
    EXPECT_EQ(notices[1].removed, 0u);
    // The logged count is the number of entries received, 3, before the repeated sid 4 is folded
    // into one row.
    EXPECT_EQ(log.textsStartingWith("[login] LInfoDCHelper::syncSList"),
              (std::vector<std::string>{"[login] LInfoDCHelper::syncSList, count =  3"}));

    // An empty list is a valid answer that clears the table, not one to be ignored.
    respond(4870, listOf({}));
    EXPECT_TRUE(sids(u"tblLoginSList").empty());
}

TEST_F(Slist, AddFavourite) {
    LInfoReqAddFavor r;
    r.sid = 100;
    r.value = 2;
    request(&r);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].uri, 5126u);
    EXPECT_EQ(host.sent[0].service, "SList");
    // The request's sid fills the first integer (100 is 0x64) and its value the last. The third
    // integer, 1000000000 in low-byte-first order, is sent although the request does not set it;
    // the removal request carries the same one.
    EXPECT_EQ(HexText::encode(host.sent[0].body),
              "64000000"
              "00000000"
              "00ca9a3b"
              "0000"
              "00000000"
              "00"
              "02000000");
    EXPECT_TRUE(sids(u"tblLoginSList").empty());
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] LInfoSlistMgr::addFavor, sid= 100"}));

    // The answer writes six columns and leaves the others as they were.
    respond(4870, listOf({favourite(100, "old", "my remark")}));
    // The answer arrives under the same uri as the request, 5126. Its values differ from the
    // seeded row in all six columns, and limit goes from true to false, which shows that a false
    // flag is written rather than taken as absent.
    PAddSess added;
    added.sid = 100;
    added.asid = 55;
    added.pid = 66;
    added.name = "new";
    added.owner = 77;
    added.limit = false;
    added.collectedType = 8;
    respond(5126, added);
    auto row100 = row(u"tblLoginSList", 100);
    EXPECT_EQ(row100->getDword(col(u"dwAsid")), 55u);
    EXPECT_EQ(row100->getDword(col(u"dwPid")), 66u);
    EXPECT_EQ(text(row100, u"strName"), "new");
    EXPECT_EQ(row100->getDword(col(u"dwOwner")), 77u);
    EXPECT_FALSE(row100->getBool(col(u"bLimit")));
    EXPECT_EQ(row100->getDword(col(u"dwCollectedType")), 8u);
    EXPECT_EQ(text(row100, u"strRemark"), "my remark");
    EXPECT_EQ(row100->getDword(col(u"dwUsers")), 30u);
    EXPECT_EQ(row100->getDword(col(u"dwType")), 2u);
    EXPECT_TRUE(row100->getBool(col(u"bPublic")));
    EXPECT_EQ(row100->getDword(col(u"dwLogoIndex")), 4u);
    EXPECT_EQ(text(row100, u"strCustLogoUrl"), "http://logo");
}

TEST_F(Slist, RemoveFavourite) {
    respond(4870, listOf({favourite(1, "one"), favourite(2, "two")}));
    // Forgets earlier traffic, so that index 0 below is the removal request.
    host.clearRecords();
    LInfoReqRemoveFavor r;
    r.sid = 1;
    request(&r);
    EXPECT_EQ(HexText::encode(host.sent.at(0).body),
              "01000000"
              "00ca9a3b");
    // Sending the request removes nothing; row 1 stays until the 1286 answer names its sid. An
    // answer for an unknown sid leaves the remaining rows as they are.
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{1, 2}));
    PRemoveSess answer;
    answer.sid = 1;
    respond(1286, answer);
    answer.sid = 99;  // no such row
    respond(1286, answer);
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{2}));
}

TEST_F(Slist, RemarkIsWrittenOnlyOnAConfirmation) {
    respond(4870, listOf({favourite(1, "one", "old")}));
    host.clearRecords();
    LInfoReqChangeSidRemarkName r;
    r.first = 5;
    r.sid = 1;
    // One UTF-16 unit becomes three UTF-8 bytes, e5a5bd, on the wire, so the length prefix is
    // 0300: it counts bytes, not characters.
    r.remark = u"\u597D";
    request(&r);
    EXPECT_EQ(HexText::encode(host.sent.at(0).body),
              "05000000"
              "01000000"
              "0300e5a5bd");
    EXPECT_EQ(host.sent[0].uri, 4102u);
    EXPECT_EQ(text(row(u"tblLoginSList", 1), u"strRemark"), "old");

    PRemarkSListSidName refused;
    // A nonzero first marks the answer as refused, and its remark must not reach the row. The
    // accepted answer below leaves first at its default.
    refused.first = 1;
    refused.sid = 1;
    refused.remark = "no";
    respond(4358, refused);
    EXPECT_EQ(text(row(u"tblLoginSList", 1), u"strRemark"), "old");

    PRemarkSListSidName ok;
    ok.sid = 1;
    // The same character in UTF-8; the store must turn it back into the single unit U+597D.
    ok.remark = "\xE5\xA5\xBD";
    respond(4358, ok);
    EXPECT_EQ(row(u"tblLoginSList", 1)->getString(col(u"strRemark")), u"\u597D");
    EXPECT_EQ(text(row(u"tblLoginSList", 1), u"strName"), "one");

    // A channel that is not a favourite gets a row with only its remark.
    ok.sid = 42;
    ok.remark = "new";
    respond(4358, ok);
    auto r42 = row(u"tblLoginSList", 42);
    ASSERT_TRUE(r42);
    EXPECT_EQ(text(r42, u"strRemark"), "new");
    EXPECT_EQ(text(r42, u"strName"), "");
    EXPECT_EQ(r42->getDword(col(u"dwAsid")), 0u);
}

TEST_F(Slist, SessionInformationIsPostedNotStored) {
    LInfoReqGetSessionInfo r;
    r.sid = 77;
    request(&r);
    EXPECT_EQ(HexText::encode(host.sent.at(0).body), "4d000000");
    EXPECT_EQ(host.sent[0].uri, 18183u);
    PropSet info;
    info.set(257, "77");
    // Numbers arrive as text and are read up to the first character that is not a digit, so "88x"
    // gives asid 88.
    info.set(277, "88x");
    info.set(256, "name");
    respond(18183, info);
    const auto& e = host.events.at(0).as<LInfoEvtSessionInfo>();
    EXPECT_EQ(e.sid, 77u);
    EXPECT_EQ(e.asid, 88u);
    // The received properties travel with the event, so a listener can also read those that have
    // no member of their own.
    EXPECT_EQ(host.events[0].props->get(256), "name");
    EXPECT_TRUE(sids(u"tblLoginSList").empty());

    host.clearRecords();
    // An empty answer still posts an event, with sid 0, so listeners must be ready for that value.
    respond(18183, PropSet());
    EXPECT_EQ(host.events.at(0).as<LInfoEvtSessionInfo>().sid, 0u);
}

TEST_F(Slist, SetSListWritesOnlyThePropertiesPresent) {
    respond(4870, listOf({favourite(1, "one", "r")}));
    // Without a usable sid there is no row to write. Missing, zero and non-numeric sids are
    // dropped silently: no log line, and no new row beside sid 1.
    struct Case {
        const char* label;
        std::vector<std::pair<uint16_t, std::string>> props;
        bool changes;
    } cases[] = {
        {"no sid", {{256, "x"}}, false},
        {"sid zero", {{257, "0"}, {256, "x"}}, false},
        {"sid text", {{257, "abc"}, {256, "x"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PropSet p;
        for (const auto& [k, v] : c.props) p.set(k, v);
        log.clear();
        context().store()->setSList(p);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{1}));
    }
    PropSet p;
    p.set(257, "1");
    p.set(277, "12");
    p.set(262, "13");
    p.set(256, "renamed");
    p.set(263, "14");
    p.set(278, "15");
    // Flags are read as numbers: "0" clears bLimit, which was true, and "2" counts as true for
    // bPublic, as it is not zero.
    p.set(259, "0");
    p.set(258, "2");
    p.set(291, "16");
    p.set(292, "url");
    p.set(319, "rem");
    p.set(260, "99");  // users and collected type are not written from here
    context().store()->setSList(p);
    auto r = row(u"tblLoginSList", 1);
    EXPECT_EQ(r->getDword(col(u"dwAsid")), 12u);
    EXPECT_EQ(r->getDword(col(u"dwPid")), 13u);
    EXPECT_EQ(text(r, u"strName"), "renamed");
    EXPECT_EQ(r->getDword(col(u"dwOwner")), 14u);
    EXPECT_EQ(r->getDword(col(u"dwType")), 15u);
    EXPECT_FALSE(r->getBool(col(u"bLimit")));
    EXPECT_TRUE(r->getBool(col(u"bPublic")));
    EXPECT_EQ(r->getDword(col(u"dwLogoIndex")), 16u);
    EXPECT_EQ(text(r, u"strCustLogoUrl"), "url");
    EXPECT_EQ(text(r, u"strRemark"), "rem");
    // Property 260 carried 99, yet the row keeps the 30 users it was seeded with.
    EXPECT_EQ(r->getDword(col(u"dwUsers")), 30u);
    EXPECT_EQ(r->getDword(col(u"dwCollectedType")), 3u);
}
