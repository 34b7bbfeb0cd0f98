#include <gtest/gtest.h>

#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "store/LInfoDCHelper.h"

namespace {

// Only sid and roler vary between the samples. The asid is ten times the sid, so row 3 is expected
// to hold 30.
PGuildItem guild(uint32_t sid, uint32_t roler) {
    PGuildItem g;
    g.sid = sid;
    g.asid = sid * 10;
    g.pid = 1;
    g.users = 2;
    g.name = "guild";
    g.owner = 3;
    g.type = 4;
    g.limit = true;
    g.isPublic = false;
    g.settle = true;
    g.sex = 1;
    g.logoIndex = 5;
    g.custLogoUrl = "u";
    g.roler = roler;
    return g;
}

// The asid is sid + 1 here, which keeps the two fields distinguishable in the packed bytes.
PLeaveItem left(uint32_t sid, uint32_t opUid) {
    PLeaveItem l;
    l.name = "old guild";
    l.sid = sid;
    l.asid = sid + 1;
    l.jifen = 10;
    l.leaveTime = 20;
    l.clearJifenTime = 30;
    l.adminName = "admin";
    l.leaveOpUid = opUid;
    l.roler = 200;
    return l;
}

}  // namespace

class Guild : public LoggedInModuleTest {};

TEST_F(Guild, WireLayoutsOfTheGuildMessages) {
    // Numbers are little-endian and a string follows its 16-bit length, so "guild" starts with
    // 0500. The roler takes two bytes here, 0x0102 becoming 0201, while the leave item below
    // writes its roler in four.
    EXPECT_EQ(HexText::encode(sox::packToString(guild(1, 0x0102))),
              "01000000"
              "0a000000"
              "01000000"
              "02000000"
              "0500" +
                  HexText::encode("guild") +
                  "03000000"
                  "04"
                  "01"
                  "00"
                  "01"
                  "01"
                  "05000000"
                  "010075"
                  "0201");
    EXPECT_EQ(HexText::encode(sox::packToString(left(2, 3))), "0900" + HexText::encode("old guild") +
                                                                  "02000000"
                                                                  "03000000"
                                                                  "0a000000"
                                                                  "14000000"
                                                                  "1e000000"
                                                                  "0500" +
                                                                  HexText::encode("admin") +
                                                                  "03000000"
                                                                  "c8000000");
    PSettleGuildRes settle;
    // The third value is two bytes wide, unlike the two before it, and 0xFFFF fills it completely.
    settle.value3 = 0xFFFF;
    EXPECT_EQ(HexText::encode(sox::packToString(settle)),
              "00000000"
              "00000000"
              "ffff");
}

TEST_F(Guild, MyListSyncWritesRolesAndCountsRows) {
    PSyncMListRes first;
    // Ten rows with sids 101 to 110, none of which is used again below, so later counts can tell
    // old rows from new ones.
    for (uint32_t sid = 101; sid <= 110; ++sid) first.list.push_back(guild(sid, 1));
    respond(2567, first);
    EXPECT_EQ(sids(u"tblLoginGuild").size(), 10u);

    // Three entries into a table of ten other rows, written without the stale
    // drop: the log reports the table's total.
    log.clear();
    std::vector<PGuildItem> three{guild(1, 7), guild(2, 8), guild(3, 0x1234)};
    context().store()->setGuildList(three);
    // 10 rows from the answer plus 3 new sids make 13; a count of the entries passed in would be
    // 3.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] LInfoDCHelper::setGuildList done, rows= 13"}));
    auto r = row(u"tblLoginGuild", 3);
    EXPECT_EQ(r->getDword(col(u"dwRoler")), 0x1234u);
    EXPECT_EQ(r->getDword(col(u"dwAsid")), 30u);
    EXPECT_TRUE(r->getBool(col(u"bSettle")));
    EXPECT_EQ(r->getDword(col(u"dwSex")), 1u);
    EXPECT_EQ(text(r, u"strCustLogoUrl"), "u");

    PSyncMListRes second;
    // Sid 2 is already stored and 500 is new. A full sync drops the other twelve rows and
    // overwrites the roler of sid 2, from 8 to 9.
    second.list = {guild(2, 9), guild(500, 1)};
    log.clear();
    respond(2567, second);
    EXPECT_EQ(sids(u"tblLoginGuild"), (std::vector<uint32_t>{2, 500}));
    EXPECT_EQ(row(u"tblLoginGuild", 2)->getDword(col(u"dwRoler")), 9u);
    EXPECT_EQ(log.textsStartingWith("[login] LInfoDCHelper::"),
              (std::vector<std::string>{"[login] LInfoDCHelper::syncGuild, guild count =  2",
                                        "[login] LInfoDCHelper::setGuildList done, rows= 2"}));
}

TEST_F(Guild, GuildInformationIsPosted) {
    LInfoReqGetGuildInfo r;
    r.uid = 77;
    request(&r);
    EXPECT_EQ(host.sent.at(0).uri, 20743u);
    // 77 is 0x4d, sent as a four-byte number.
    EXPECT_EQ(HexText::encode(host.sent[0].body), "4d000000");

    PGetGuildInfoRes info;
    info.uid = 77;
    PGuildInfoItem item;
    item.infoId = 1;
    item.infoName = "n";
    item.infoCode = 300;
    item.infoFlag = true;
    item.infoValue1 = 2;
    item.infoValue2 = 3;
    info.entries = {item};
    info.tailValue = 9;
    info.tailFlag = true;
    respond(20999, info);
    const auto& e = host.events.at(0).as<LInfoEvtGuildInfo>();
    EXPECT_EQ(e.uid, 77u);
    ASSERT_EQ(e.entries.size(), 1u);
    // 300 is 0x012C, and its low byte 0x2C is 44.
    EXPECT_EQ(e.entries[0].infoCode, 44u);
    EXPECT_EQ(e.entries[0].infoValue2, 3u);
    EXPECT_EQ(e.tailValue, 9u);
    EXPECT_TRUE(e.tailFlag);

    // The event keeps the low 8 bits of the answer's 16-bit code: every bit
    // of the low byte, none of the high one.
    for (uint16_t code : {uint16_t{0x00FF}, uint16_t{0x0180}, uint16_t{0xFF7F}, uint16_t{0xAB00}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(code);
        host.clearRecords();
        // The same answer is sent again with just the code replaced; 0x0180 must arrive as 0x80
        // and 0xAB00 as 0.
        info.entries[0].infoCode = code;
        respond(20999, info);
        EXPECT_EQ(host.events.at(0).as<LInfoEvtGuildInfo>().entries.at(0).infoCode, code & 0xFFu);
    }

    host.clearRecords();
    log.clear();
    // An answer without entries still posts its event, so a listener learns that the reply came.
    respond(20999, PGetGuildInfoRes());
    EXPECT_TRUE(host.events.at(0).as<LInfoEvtGuildInfo>().entries.empty());
    EXPECT_EQ(log.textsStartingWith("[login] LInfoGuildMgr"),
              (std::vector<std::string>{"[login] LInfoGuildMgr::onGetGuildInfoRes, size= 0"}));
}

TEST_F(Guild, LeaveAndSettleAskTheStoreForAChannelDatabaseFirst) {
    // The database is registered under 5000, which is the sid that the leave request and the
    // second settle request carry.
    auto channelDb = Data::createDatabase(5000);
    LInfoReqLeaveGuild leave;
    leave.sid = 5000;
    request(&leave);
    LInfoReqSettleGuild settle;
    settle.value = 5000;  // decided by the sid, the second field
    settle.sid = 6000;
    request(&settle);
    settle.value = 7;
    settle.sid = 5000;
    request(&settle);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{19975}));
    // The sid goes out first, 6000 being 0x1770, followed by the value 5000, 0x1388. That is the
    // reverse of the order in the request.
    EXPECT_EQ(HexText::encode(host.sent[0].body),
              "70170000"
              "88130000");
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{14029, 14029}));
    // Kind 0 marks the event raised by leaving and kind 1 the one raised by settling; both carry
    // the sid that was found.
    EXPECT_EQ(host.events[0].as<LInfoEvtChannelHasDatabase>().kind, 0u);
    EXPECT_EQ(host.events[1].as<LInfoEvtChannelHasDatabase>().sid, 5000u);
    EXPECT_EQ(host.events[1].as<LInfoEvtChannelHasDatabase>().kind, 1u);
    Data::dropDatabase(5000);

    host.clearRecords();
    // With the database dropped, the very same leave request now reaches the server.
    request(&leave);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{18695}));
    EXPECT_EQ(HexText::encode(host.sent[0].body), "88130000");

    PLeaveGuildRes leaveRes;
    leaveRes.value = 1;
    respond(18695, leaveRes);
    PSettleGuildRes settleRes;
    settleRes.value1 = 1;
    settleRes.value2 = 2;
    settleRes.value3 = 0xFFFF;
    respond(19975, settleRes);
    EXPECT_EQ(eventIds(), (std::vector<uint32_t>{91007, 91008}));
    // The 16-bit value must be widened without a sign: 0xFFFF arrives as 65535.
    EXPECT_EQ(host.events[1].as<LInfoEvtSettleGuild>().value3, 65535u);
}

TEST_F(Guild, AGuildWithTheAccountsOwnNumberCanBeLeftAndSettled) {
    // The account's database is registered under its uid; it is not a
    // channel's database.
    ASSERT_TRUE(Data::queryDatabase(host.uid));
    LInfoReqLeaveGuild leave;
    leave.sid = host.uid;
    request(&leave);
    LInfoReqSettleGuild settle;
    settle.value = 7;
    settle.sid = host.uid;
    request(&settle);
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{18695, 19975}));
    // 1001 is 0x3e9, the account's uid used as a sid.
    EXPECT_EQ(HexText::encode(host.sent[0].body), "e9030000");
    EXPECT_TRUE(eventIds().empty());
}

TEST_F(Guild, LeaveListIsStoredAndPosted) {
    LInfoReqSyncLeaveList r;
    request(&r);
    EXPECT_EQ(host.sent.at(0).uri, 62727u);
    EXPECT_EQ(HexText::encode(host.sent[0].body), "0000");

    PSyncLeaveListRes res;
    res.uid = 1001;
    res.list = {left(1, 1001), left(2, 5)};
    respond(62983, res);
    EXPECT_EQ(sids(u"tblLoginLeaveList"), (std::vector<uint32_t>{1, 2}));
    auto r1 = row(u"tblLoginLeaveList", 1);
    EXPECT_EQ(r1->getDword(col(u"dwRoler")), 200u);
    EXPECT_EQ(r1->getDword(col(u"dwLeaveOpUid")), 1001u);
    EXPECT_EQ(text(r1, u"strAdminName"), "admin");
    const auto& e = host.events.at(0).as<LInfoEvtLeaveList>();
    ASSERT_EQ(e.entries.size(), 2u);
    // The first entry was left by uid 1001, the account itself, and the second by uid 5, so the
    // flag is set for the first alone.
    EXPECT_TRUE(e.entries[0].byOwnOp);
    EXPECT_FALSE(e.entries[1].byOwnOp);
    EXPECT_EQ(e.entries[1].roler, 200u);

    host.clearRecords();
    log.clear();
    res.list.clear();
    respond(62983, res);
    // An empty answer leaves the stored rows in place, unlike the my-list sync, which drops rows
    // that its answer does not name. The event is still posted, with no entries.
    EXPECT_EQ(sids(u"tblLoginLeaveList"), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(host.events.at(0).as<LInfoEvtLeaveList>().entries.empty());
    EXPECT_EQ(log.textsStartingWith("[login] LInfoDCHelper::setLeaveList"),
              (std::vector<std::string>{"[login] LInfoDCHelper::setLeaveList, size= 0"}));
}
