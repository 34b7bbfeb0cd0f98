#include <gtest/gtest.h>

#include "protocol/LInfoUserMessages.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// sid and asid are texts in the message but numbers in the table, so a case can pass an empty,
// signed or oversized one.
ApplyItem item(const char* sid, const char* asid, const char* name, const char* reason) {
    ApplyItem i;
    i.sid = sid;
    i.asid = asid;
    i.name = name;
    i.reason = reason;
    return i;
}

}  // namespace

class Apply : public LoggedInModuleTest {};

TEST_F(Apply, RequestsCarryTheirBodiesAndServices) {
    LInfoReqPrepareCheck pre;
    pre.sid = 5;
    LInfoReqApplyGuild apply;
    apply.sid = 6;
    apply.reason = u"\u4F60\u597D";
    LInfoReqInviteCodeApply invite;
    invite.sid = 7;
    invite.code = u"AB";
    LInfoReqApplyList list;
    LInfoReqAbandon abandon;
    abandon.sid = 8;
    // The requests have different types, so each is cast to const void* to give the list one
    // element type. Its order is the order of host.sent, which the indexes below depend on.
    for (const void* r :
         {static_cast<const void*>(&pre), static_cast<const void*>(&apply), static_cast<const void*>(&invite),
          static_cast<const void*>(&list), static_cast<const void*>(&abandon)}) {
        request(r);
    }
    ASSERT_EQ(sentUris(), (std::vector<uint32_t>{77571, 78083, 79121, 76547, 77059}));
    EXPECT_EQ(HexText::encode(host.sent[0].body), "05000000");
    // 06000000 is sid 6 in little-endian order, 0600 the text's length in bytes, and the rest its
    // UTF-8 form: two characters of three bytes each make 6, not 2.
    EXPECT_EQ(HexText::encode(host.sent[1].body), "060000000600e4bda0e5a5bd");
    EXPECT_EQ(HexText::encode(host.sent[2].body), "0700000002004142");
    EXPECT_EQ(HexText::encode(host.sent[3].body), "00000000");
    EXPECT_EQ(HexText::encode(host.sent[4].body), "08000000");
    EXPECT_EQ(host.sent[2].service, "default");
    for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(host.sent[i].service, "UInfo");
    // The apply request is reported at once, whatever the answer.
    EXPECT_EQ(eventIds(), (std::vector<uint32_t>{91005}));
    EXPECT_EQ(host.events[0].as<LInfoEvtApplyGuild>().sid, 6u);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "[login] LInfoUserMgr::prepareCheck", "[login] LInfoUserMgr::applyGuild, sid= 6",
                               "[login] LInfoUserMgr::inviteCodeApply", "[login] LInfoUserMgr::applyList",
                               "[login] LInfoUserMgr::abandon"}));
}

TEST_F(Apply, ListAnswerAddsAndUpdatesRowsAndReportsEveryItem) {
    PApplyListRes first;
    first.items = {item("100", "1", "old", "r1"), item("200", "2", "keep", "r2")};
    respond(76803, first);
    // Drops the first answer's event, so that the check below sees only the second one's.
    host.clearRecords();

    PApplyListRes second;
    // 100 is already stored and is updated; the empty sid and -1 get no row. 4294967696 is 2^32 +
    // 400, so its low 32 bits give row 400. Sid 200 is missing from this answer and still keeps
    // its row: an answer is merged into the table and doesn't replace it.
    second.items = {item("100", "11", "new", "again"), item("", "3", "empty", "x"), item("-1", "4", "minus", "y"),
                    item("  +300", "5", "blanks", "z"), item("4294967696", "6", "wraps", "w")};
    respond(76803, second);
    EXPECT_EQ(sids(u"tblLoginApplyList"), (std::vector<uint32_t>{100, 200, 300, 400}));
    auto r100 = row(u"tblLoginApplyList", 100);
    EXPECT_EQ(r100->getDword(col(u"dwAsid")), 11u);
    EXPECT_EQ(text(r100, u"strName"), "new");
    EXPECT_EQ(text(r100, u"strReason"), "again");
    EXPECT_EQ(text(row(u"tblLoginApplyList", 200), u"strName"), "keep");
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{91004}));
    const auto& e = host.events[0].as<LInfoEvtApplyList>();
    ASSERT_EQ(e.entries.size(), 5u);  // as received, also the ones not stored
    EXPECT_EQ(e.entries[2].sid, "-1");
    // Leading blanks and a sign are read; a number above 32 bits keeps its low bits.
    EXPECT_EQ(text(row(u"tblLoginApplyList", 300), u"strName"), "blanks");
    EXPECT_EQ(text(row(u"tblLoginApplyList", 400), u"strName"), "wraps");
}

TEST_F(Apply, WithdrawAnswerRemovesTheRowAndReportsTheRest) {
    PApplyListRes list;
    list.items = {item("100", "1", "a", "r"), item("200", "2", "b", "s")};
    respond(76803, list);
    host.clearRecords();
    PUint32 withdrawn;
    withdrawn.value = 100;
    respond(77315, withdrawn);
    EXPECT_EQ(sids(u"tblLoginApplyList"), (std::vector<uint32_t>{200}));
    // The answer carries only the withdrawn number, so the event's entries are rebuilt from the
    // rows that remain, with the stored numbers turned back into texts.
    const auto& e = host.events.at(0).as<LInfoEvtApplyList>();
    ASSERT_EQ(e.entries.size(), 1u);
    EXPECT_EQ(e.entries[0].sid, "200");
    EXPECT_EQ(e.entries[0].asid, "2");
    EXPECT_EQ(e.entries[0].name, "b");
    EXPECT_EQ(e.entries[0].reason, "s");

    host.clearRecords();
    // An unknown number removes nothing, yet the event is still posted with the remaining row.
    withdrawn.value = 999;  // no such row
    respond(77315, withdrawn);
    EXPECT_EQ(host.events.at(0).as<LInfoEvtApplyList>().entries.size(), 1u);
}

TEST_F(Apply, WithdrawBeforeLoginLogsAndReportsAnEmptyList) {
    // State 12 logs the fixture's session out and takes the table away. The log is cleared
    // afterwards, so it holds only what the answer causes.
    host.loginState(12);
    log.clear();
    PUint32 withdrawn;
    withdrawn.value = 100;
    // Both steps of the handler meet the missing table, first the removal and then the reading of
    // the rest. Each logs it and returns, so the event still goes out, with no entries.
    respond(77315, withdrawn);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] uri,  77315", "[login] LInfoUserMgr::onAbandonApplyRes",
                                                     "[login] LInfoDCHelper::removeApplyList, m_pApplyTable == NULL.",
                                                     "[login] LInfoDCHelper::getApplyList, m_pApplyTable == NULL."}));
    EXPECT_TRUE(host.events.at(0).as<LInfoEvtApplyList>().entries.empty());
}

TEST_F(Apply, AnswersAndServerMessagesBecomeEvents) {
    PUint32Pair pair;
    pair.first = 1;
    pair.second = 2;
    respond(78339, pair);
    respond(77827, pair);
    PInviteCodeApplyRes invite;
    invite.first = 3;
    invite.second = 4;
    // All 16 low bits are set, so a signed 16-bit step on the way to the event would turn the
    // expected 65535 into -1.
    invite.code = 0xFFFF;
    invite.text = "welcome";
    respond(102417, invite);
    PString textMsg;
    textMsg.text = "maintenance";
    respond(78851, textMsg);
    PServerNotice notice;
    notice.value1 = 1;
    notice.text1 = "a";
    notice.value4 = 4;
    // The same notice is sent twice with only the flag changed, which gives the events at indexes
    // 4 and 5.
    for (uint8_t flag : {uint8_t{1}, uint8_t{2}}) {
        notice.flag = flag;
        respond(78595, notice);
    }
    EXPECT_EQ(eventIds(), (std::vector<uint32_t>{91001, 91002, 91003, 91012, 91013, 91013}));
    EXPECT_EQ(host.events[2].as<LInfoEvtInviteCodeApplyRes>().code, 65535u);
    EXPECT_EQ(host.events[3].as<LInfoEvtServerText>().text, "maintenance");
    EXPECT_EQ(host.events[4].as<LInfoEvtServerNotice>().flag, 1u);
    EXPECT_EQ(host.events[5].as<LInfoEvtServerNotice>().flag, 0u);  // only exactly 1 is true
    EXPECT_EQ(host.events[5].as<LInfoEvtServerNotice>().text1, "a");
}
