/*
 * Calls the store's list operations while no one is logged in, so the tables they work on do not
 * exist. Every call must return normally after logging that its table is missing, and must neither
 * create a database nor touch its output argument. The cases pair a call with the exact log lines
 * expected from it, and one loop runs them all against the same store.
 */
#include <gtest/gtest.h>

#include <functional>

#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "module/ModuleFixture.h"
#include "sox/PropSet.h"
#include "store/LInfoDCHelper.h"

using StoreWithoutTables = ModuleTest;

// Before login (and after logout) every table operation only logs.
TEST_F(StoreWithoutTables, EachOperationLogsItsLineAndNothingElse) {
    LInfoDCHelper& s = *context().store();
    // The sizes matter where an operation logs its count: two favourites, one guild and three
    // leave entries must appear as 2, 1 and 3.
    std::vector<PSListItem> favourites(2);
    std::vector<PGuildItem> guilds(1);
    std::vector<PQListItem> quick(1);
    std::vector<PLeaveItem> leave(3);
    std::vector<ApplyItem> apply(1);
    // Starts with one entry so that a getApplyList that cleared or filled it would be noticed
    // after the loop.
    std::vector<ApplyItem> out(1);
    PropSet props;
    // A set without a usable sid is dropped without a log line when the table exists; a real sid
    // keeps that case out of the way here.
    props.set(257, "5");
    struct Case {
        const char* label;
        std::function<void()> call;
        // The full log in order. syncSList, syncGuild and setLeaveList report their count before
        // they find the table missing, so they give two lines and the others one.
        std::vector<std::string> lines;
    } cases[] = {
        {"syncSList",
         [&] { s.syncSList(favourites); },
         {"[login] LInfoDCHelper::syncSList, count =  2", "[login] LInfoDCHelper::syncSList, m_pSListTable == NULL."}},
        {"addSList list", [&] { s.addSList(favourites); }, {"[login] LInfoDCHelper::addSList, m_pSListTable == NULL."}},
        {"addSList one", [&] { s.addSList(PAddSess()); }, {"[login] LInfoDCHelper::addSList, m_pSListTable == NULL."}},
        {"removeSList", [&] { s.removeSList(1); }, {"[login] LInfoDCHelper::removeSList, m_pSListTable == NULL."}},
        {"setSListRemark",
         [&] { s.setSListRemark(1, "r"); },
         {"[login] LInfoDCHelper::setSListRemark, m_pSListTable == NULL."}},
        {"setSList", [&] { s.setSList(props); }, {"[login] LInfoDCHelper::setSList, m_pSListTable == NULL."}},
        {"syncGuild",
         [&] { s.syncGuild(guilds); },
         {"[login] LInfoDCHelper::syncGuild, guild count =  1",
          "[login] LInfoDCHelper::syncGuild, m_pGuildTable == NULL."}},
        {"setGuildList",
         [&] { s.setGuildList(guilds); },
         {"[login] LInfoDCHelper::setGuildList, m_pGuildTable == NULL."}},
        {"syncQList", [&] { s.syncQList(quick); }, {"[login] LInfoDCHelper::syncQList, m_pQListTable == NULL."}},
        {"addQList", [&] { s.addQList(PQListItem()); }, {"[login] LInfoDCHelper::addQList, m_pQListTable == NULL."}},
        {"removeQList", [&] { s.removeQList(1); }, {"[login] LInfoDCHelper::removeQList, m_pQListTable == NULL."}},
        {"setLeaveList",
         [&] { s.setLeaveList(leave); },
         {"[login] LInfoDCHelper::setLeaveList, size= 3",
          "[login] LInfoDCHelper::setLeaveList, m_pLeaveTable == NULL."}},
        {"setApplyList",
         [&] { s.setApplyList(apply); },
         {"[login] LInfoDCHelper::setApplyList, m_pApplyTable == NULL."}},
        {"removeApplyList",
         [&] { s.removeApplyList(1); },
         {"[login] LInfoDCHelper::removeApplyList, m_pApplyTable == NULL."}},
        {"getApplyList", [&] { s.getApplyList(out); }, {"[login] LInfoDCHelper::getApplyList, m_pApplyTable == NULL."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, lines from the previous case would be compared too.
        log.clear();
        c.call();
        EXPECT_EQ(log.texts(), c.lines);
    }
    EXPECT_EQ(out.size(), 1u);
    EXPECT_FALSE(Data::queryDatabase(1001));
}
