// One realistic session, end to end through the test host.

#include <gtest/gtest.h>

#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// asid is kept different from sid, so a table filled from the wrong one would show: favourite 10
// would appear as 1010.
PSListItem favourite(uint32_t sid, const char* name) {
    PSListItem i;
    i.sid = sid;
    i.asid = sid + 1000;
    i.name = name;
    return i;
}

PGuildItem guild(uint32_t sid, uint32_t roler) {
    PGuildItem g;
    g.sid = sid;
    g.name = "g" + std::to_string(sid);
    g.roler = roler;
    return g;
}

}  // namespace

using WholeLogin = ModuleTest;

// One long test on purpose of its state: each stage works on the rows left by the one before, so
// the stages cannot be reordered or run alone.
TEST_F(WholeLogin, ASessionFromLoginToLogoutAndASecondCleanLogin) {
    LInfoHostLoginFacts facts;
    facts.wanIp = 0x0100A8C0;
    facts.ispType = 2;
    facts.udb = "alice";
    facts.passwd = "s3cret-credential";
    facts.ticket = "ticket";
    host.loginState(5);
    host.deliverHostEvent(&facts);
    // These five follow from login state 5 itself: the second login at the end sends the same five
    // without any facts being delivered.
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{1795, 4614, 2311, 2054, 20743}));

    // Every first answer.
    PGetAndCheckUInfoRes me;
    me.uid = 1001;
    me.set(2, "Alice");
    me.set(5, "1");
    respond(2051, me);
    PSyncSListRes favs;
    favs.list = {favourite(10, "ten"), favourite(20, "twenty")};
    respond(4870, favs);
    PSyncMListRes guilds;
    guilds.list = {guild(300, 255), guild(301, 50)};
    respond(2567, guilds);
    PSyncQListRes quick;
    PQListItem q;
    q.sid = 10;
    q.name = "ten";
    quick.list = {q};
    respond(2310, quick);
    PGetGuildInfoRes info;
    info.uid = 1001;
    respond(20999, info);
    // The profile answer stopped its timer; the list timers run until their next turn.
    EXPECT_EQ(host.thread().scheduledCount(), 2u);
    host.advance(300000);  // the list timers see their answers and stop
    EXPECT_EQ(host.thread().scheduledCount(), 0u);

    // The server asks for a resync; the favourites changed meanwhile.
    host.clearRecords();
    // An empty 2054 from the server makes the module ask again for the favourites and guilds, but
    // not for the profile or the quick list.
    respond(2054, PEmpty());
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{4614, 2311}));
    // The new list replaces the stored one rather than adding to it: 10 and 20 become 20 and 30,
    // so row 10 has to go.
    favs.list = {favourite(20, "twenty"), favourite(30, "thirty")};
    respond(4870, favs);
    respond(2567, guilds);
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{20, 30}));

    // A favourite added, then removed.
    LInfoReqAddFavor add;
    add.sid = 40;
    add.value = 1;
    request(&add);
    PAddSess added;
    added.sid = 40;
    added.name = "forty";
    added.collectedType = 1;
    respond(5126, added);
    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{20, 30, 40}));
    LInfoReqRemoveFavor remove;
    remove.sid = 30;
    request(&remove);
    PRemoveSess removed;
    removed.sid = 30;
    // The effect is checked further down, where the favourites are 20 and 40 without 30.
    respond(1286, removed);

    // A remark changed.
    LInfoReqChangeSidRemarkName remark;
    remark.sid = 20;
    // The request carries the remark as UTF-16, while the answer below carries it as a narrow
    // string.
    remark.remark = u"best";
    request(&remark);
    PRemarkSListSidName confirmed;
    confirmed.sid = 20;
    confirmed.remark = "best";
    respond(4358, confirmed);
    EXPECT_EQ(text(row(u"tblLoginSList", 20), u"strRemark"), "best");

    // A guild left and one settled.
    LInfoReqLeaveGuild leave;
    leave.sid = 301;
    request(&leave);
    PLeaveGuildRes leaveRes;
    // This answer removes no row: guild 301 is still expected in tblLoginGuild at the end.
    respond(18695, leaveRes);
    LInfoReqSettleGuild settle;
    settle.value = 1;
    settle.sid = 300;
    request(&settle);
    PSettleGuildRes settleRes;
    respond(19975, settleRes);

    // An application listed and withdrawn.
    LInfoReqApplyList list;
    request(&list);
    PApplyListRes applications;
    ApplyItem a;
    // The ids in an application are text. The row is keyed by the number, so "777" is found as
    // 777, and the withdrawal below names it as a number.
    a.sid = "777";
    a.asid = "7";
    a.name = "club";
    a.reason = "hello";
    applications.items = {a};
    respond(76803, applications);
    EXPECT_EQ(sids(u"tblLoginApplyList"), (std::vector<uint32_t>{777}));
    LInfoReqAbandon abandon;
    abandon.sid = 777;
    request(&abandon);
    PUint32 withdrawn;
    withdrawn.value = 777;
    respond(77315, withdrawn);
    EXPECT_TRUE(sids(u"tblLoginApplyList").empty());

    EXPECT_EQ(sids(u"tblLoginSList"), (std::vector<uint32_t>{20, 40}));
    EXPECT_EQ(sids(u"tblLoginGuild"), (std::vector<uint32_t>{300, 301}));
    EXPECT_EQ(sids(u"tblLoginQList"), (std::vector<uint32_t>{10}));
    auto db = Data::queryDatabase(1001);
    auto uinfo = db->openFieldSet(col(u"tblLoginUInfo"));
    EXPECT_EQ(uinfo->getString(col(u"strNick")), u"Alice");
    EXPECT_EQ(uinfo->getDword(col(u"dwIspType")), 2u);
    EXPECT_EQ(uinfo->getBlob(col(u"blobTicket")), "ticket");
    // The records were cleared before the resync, so the events of the first answers are not in
    // this list.
    EXPECT_EQ(eventIds(), (std::vector<uint32_t>{91007, 91008, 91004, 91004}));
    // Looking for the first part of the credential also catches a line that holds it cut short.
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

    // Logout: the database is gone; the next login starts clean.
    host.loginState(12);
    // The query must fail even though db and uinfo still hold handles: logout takes the database
    // out of reach whoever keeps a reference.
    EXPECT_FALSE(Data::queryDatabase(1001));
    // Lets go of the old handles before the next login, so that what is read afterwards comes from
    // the new database.
    db = nullptr;
    uinfo = nullptr;
    host.clearRecords();
    host.loginState(5);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{1795, 4614, 2311, 2054, 20743}));
    EXPECT_TRUE(sids(u"tblLoginSList").empty());
    EXPECT_TRUE(sids(u"tblLoginGuild").empty());
    auto fresh = Data::queryDatabase(1001)->openFieldSet(col(u"tblLoginUInfo"));
    EXPECT_EQ(fresh->getString(col(u"strNick")), u"");
    // The uid is there before any answer has arrived in this session, so login itself writes it,
    // while the nickname stays empty until a profile comes.
    EXPECT_EQ(fresh->getDword(col(u"dwUid")), 1001u);
}
