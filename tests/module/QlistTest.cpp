#include <gtest/gtest.h>

#include "lists/LInfoQlistMessages.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"

namespace {

PQListItem entry(uint32_t sid, uint32_t tid, const char* name) {
    PQListItem q;
    q.asid = sid + 1;
    q.sid = sid;
    q.tid = tid;
    q.name = name;
    return q;
}

}  // namespace

class Qlist : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        login();
    }
};

TEST_F(Qlist, AddAndRemoveChangeTheTableOnlyOnConfirmation) {
    LInfoReqAddQList add;
    add.sid = 100;
    add.tid = 7;
    request(&add);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].uri, 2566u);
    EXPECT_EQ(host.sent[0].service, "SList");
    EXPECT_EQ(toHex(host.sent[0].body), "00000000" "64000000" "07000000" "0000");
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
    res.list = {entry(2, 1, "first"), entry(3, 1, "x"), entry(2, 9, "later")};
    respond(2310, res);
    EXPECT_EQ(sids(u"tblLoginQList"), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(text(row(u"tblLoginQList", 2), u"strName"), "later");
    EXPECT_EQ(row(u"tblLoginQList", 2)->getDword(col(u"dwTid")), 9u);
}
