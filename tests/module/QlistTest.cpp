/*
 * Drives the quick-list messages through a logged-in module and checks what tblLoginQList holds
 * afterwards. Requests go out through request() and are read back from host.sent, while respond()
 * plays the server's answer, and only the answer may touch the table. Full syncs replace the whole
 * list, with the last entry of a repeated sid winning. A subscriber on the table shows how many
 * notices a sync raises and what it counts.
 */
#include <gtest/gtest.h>

#include "protocol/LInfoQlistMessages.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"

namespace {

// The asid is derived as sid + 1, so entry(100, 7, "quick") must show 101 in dwAsid; a mix-up of
// the two columns would be seen.
PQListItem entry(uint32_t sid, uint32_t tid, const char* name) {
    PQListItem q;
    q.asid = sid + 1;
    q.sid = sid;
    q.tid = tid;
    q.name = name;
    return q;
}

}  // namespace

class Qlist : public LoggedInModuleTest {};

TEST_F(Qlist, AddAndRemoveChangeTheTableOnlyOnConfirmation) {
    LInfoReqAddQList add;
    add.sid = 100;
    add.tid = 7;
    request(&add);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].uri, 2566u);
    EXPECT_EQ(host.sent[0].service, "SList");
    // Integers travel low byte first: sid 100 is 0x64, hence 64000000, and tid 7 is 07000000. The
    // request sets nothing else, so the rest is zero.
    EXPECT_EQ(HexText::encode(host.sent[0].body),
              "00000000"
              "64000000"
              "07000000"
              "0000");
    EXPECT_TRUE(sids(u"tblLoginQList").empty());

    respond(2822, entry(100, 7, "quick"));
    auto r = row(u"tblLoginQList", 100);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getDword(col(u"dwAsid")), 101u);
    EXPECT_EQ(r->getDword(col(u"dwTid")), 7u);
    EXPECT_EQ(text(r, u"strName"), "quick");

    LInfoReqRemoveQList remove;
    remove.sid = 100;
    remove.tid = 7;
    request(&remove);
    EXPECT_EQ(host.sent.at(1).uri, 3078u);
    EXPECT_EQ(sids(u"tblLoginQList"), (std::vector<uint32_t>{100}));
    respond(3334, entry(555, 0, ""));  // no such row
    EXPECT_EQ(sids(u"tblLoginQList"), (std::vector<uint32_t>{100}));
    respond(3334, entry(100, 7, ""));
    EXPECT_TRUE(sids(u"tblLoginQList").empty());
}

TEST_F(Qlist, SyncLeavesExactlyTheServersList) {
    respond(2822, entry(1, 1, "dropped by the next sync"));
    PSyncQListRes res;
    // Sid 2 is listed twice, so three entries make two rows, and the later one supplies both name
    // and tid 9. Row 1 from the earlier answer is not listed and must go.
    res.list = {entry(2, 1, "first"), entry(3, 1, "x"), entry(2, 9, "later")};
    respond(2310, res);
    EXPECT_EQ(sids(u"tblLoginQList"), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(text(row(u"tblLoginQList", 2), u"strName"), "later");
    EXPECT_EQ(row(u"tblLoginQList", 2)->getDword(col(u"dwTid")), 9u);
}

TEST_F(Qlist, ASyncIsOneChangeThatCountsOnlyRealChanges) {
    PSyncQListRes first;
    first.list = {entry(2, 1, "two"), entry(3, 1, "three"), entry(4, 1, "four")};
    respond(2310, first);

    // A reader hears one notice per sync and never finds the list empty.
    std::vector<Data::ChangeNotice> notices;
    std::vector<uint32_t> rowsSeen;
    auto t = table(u"tblLoginQList");
    auto sub = t->subscribe([&](const Data::ChangeNotice& n) {
        notices.push_back(n);
        // Reading the table inside the callback shows what a subscriber sees at the moment of the
        // notice: the finished list, not a half-replaced one.
        auto rows = t->getRows();
        rowsSeen.push_back(rows ? rows->count() : 0u);
    });
    // The steps build on each other: each sync is compared with the rows the previous step left.
    // In the third, rows 2, 3, 4 become 2, 3, 5: sid 5 is added, 3 changed, 4 removed, and the
    // untouched sid 2 is not counted.
    struct Step {
        const char* label;
        std::vector<PQListItem> list;
        std::size_t notices;  // 0 or 1
        uint32_t added, changed, removed, rows;
    } steps[] = {
        {"the same list again", first.list, 0, 0, 0, 0, 3},
        {"the same list in another order",
         {entry(4, 1, "four"), entry(2, 1, "two"), entry(3, 1, "three")},
         0,
         0,
         0,
         0,
         3},
        {"one renamed, one gone, one new",
         {entry(2, 1, "two"), entry(3, 1, "THREE"), entry(5, 1, "five")},
         1,
         1,
         1,
         1,
         3},
        {"a tid changed", {entry(2, 8, "two"), entry(3, 1, "THREE"), entry(5, 1, "five")}, 1, 0, 1, 0, 3},
        {"emptied", {}, 1, 0, 0, 3, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        notices.clear();
        rowsSeen.clear();
        PSyncQListRes res;
        res.list = s.list;
        respond(2310, res);
        // This has to stop the test on a mismatch, because notices[0] and rowsSeen[0] are read
        // next.
        ASSERT_EQ(notices.size(), s.notices);
        if (s.notices == 1) {
            EXPECT_EQ(notices[0].added, s.added);
            EXPECT_EQ(notices[0].changed, s.changed);
            EXPECT_EQ(notices[0].removed, s.removed);
            EXPECT_EQ(rowsSeen[0], s.rows);
        }
        EXPECT_EQ(sids(u"tblLoginQList").size(), s.rows);
    }
    t->unsubscribe(sub);
}
