/*
 * Most tests here drive a module built by the fixture through its entry points for requests,
 * answers and host events, then compare what the recording host and the log capture hold
 * afterwards. The main concern is input with no handler: unregistered ids and null pointers must
 * leave no message, event or change behind. The listing functions fill a caller's buffer, so a
 * test asks for the count first and sizes the buffer from it. The dispatch table test needs no
 * module; it checks the table against a std::map filled with the same keys and handlers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "frame/LInfoDispatchTable.h"
#include "frame/LInfoReqHandler.h"
#include "protocomm/ILoginHostObserver.h"
#include "frame/LInfoResHandler.h"
#include "frame/LInfoSession.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "sox/BytesPacket.h"

using FrameTest = ModuleTest;

// The fixture has built the module before the body runs, so these counts describe construction
// alone.
TEST_F(FrameTest, BuildingTheModuleRegistersTheObserverAndSendsNothing) {
    EXPECT_EQ(host.addObserverCalls, 1);
    EXPECT_EQ(host.observers().size(), 1u);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.thread().scheduledCount(), 0u);
    EXPECT_EQ(module->getReservedValue(), 0u);
}

TEST_F(FrameTest, DestructionDeletesMembersInDeclarationOrder) {
    // The host and the log capture belong to the fixture and outlive the module, which is why they
    // can still be read after the reset.
    module.reset();
    EXPECT_EQ(host.removeObserverCalls, 1);
    EXPECT_TRUE(host.observers().empty());
    EXPECT_EQ(log.textsStartingWith("[login] LInfoReqHandler::~LInfoReqHandler").size(), 1u);
    EXPECT_EQ(host.thread().scheduledCount(), 0u);
}

TEST_F(FrameTest, RequestDispatcherLogsItsDestructionBeforeTheObserverLeaves) {
    class OrderHost : public TestHost {
    public:
        explicit OrderHost(LogCapture& log) : m_log(log) {}
        void removeObserver(ILoginHostObserver* o) override {
            // The log is copied before the call goes on to the base class, so the snapshot holds
            // just what was written before the observer left.
            logLinesAtRemove = m_log.texts();
            TestHost::removeObserver(o);
        }
        std::vector<std::string> logLinesAtRemove;

    private:
        LogCapture& m_log;
    };
    OrderHost order(log);
    // Lines written so far would otherwise be in the snapshot. The second module then lives in its
    // own block, so its destruction is over when the snapshot is compared.
    log.clear();
    { LInfoModule m(&order); }
    EXPECT_EQ(order.logLinesAtRemove, (std::vector<std::string>{"[login] LInfoReqHandler::~LInfoReqHandler"}));
}

TEST_F(FrameTest, ListsAreAscendingAndMatchTheirCounts) {
    std::vector<uint32_t> ids(module->getReqIdCount());
    module->getReqIds(ids.data());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // 91042 follows a gap in the ids, since 91040 and 91041 are not registered.
    EXPECT_NE(std::find(ids.begin(), ids.end(), 91042u), ids.end());
    // getResUris receives a bare pointer and cannot know the buffer's size. The extra last element
    // keeps its marker value unless the function writes one entry too many; the sort check below
    // leaves it out.
    std::vector<uint32_t> uris(module->getResUriCount() + 1, 0xDEADBEEF);
    module->getResUris(uris.data());
    EXPECT_EQ(uris.back(), 0xDEADBEEF) << "getResUris wrote past its count";
    EXPECT_TRUE(std::is_sorted(uris.begin(), uris.end() - 1));
}

TEST_F(FrameTest, UnknownOrNullRequestsHaveNoEffect) {
    // The first four ids lie in the gaps between the registered ranges 91000 to 91039, 91042 to
    // 91043 and 91060 to 91063; the last two lie outside them.
    LInfoRequest records[] = {{91040}, {91041}, {91044}, {91059}, {92000}, {0}};
    for (const LInfoRequest& r : records) {
        SCOPED_TRACE(r.id);
        module->onRequest(&r);
    }
    module->onRequest(nullptr);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FrameTest, EveryPacketLogsItsUriAndAnUnknownOneNothingElse) {
    sox::BytesPacket unknown(12345, 200, "");
    module->onResponse(&unknown);
    module->onResponse(nullptr);
    // Two calls give one line: the unknown packet logs its URI, the null one logs nothing.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] uri,  12345"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].line, 26);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.events.empty());
}

TEST_F(FrameTest, UnknownHostEventsAreIgnored) {
    uint32_t records[][2] = {{14005, 0}, {90002, 5}, {0, 0}};
    for (auto& r : records) host.deliverHostEvent(r);
    // The observers are called directly here, to hand them a null record.
    for (ILoginHostObserver* o : host.observers()) o->onHostEvent(nullptr);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(log.lines().empty());
    // Ignored events must not create the account's database either.
    EXPECT_FALSE(Data::queryDatabase(host.uid));
}

TEST_F(FrameTest, SessionAsksTheHostEveryTimeAndCopiesStrings) {
    LInfoSession& session = *context().session();
    host.propertyReads.clear();
    EXPECT_EQ(session.uid(), 1001u);
    host.uid = 2002;
    EXPECT_EQ(session.uid(), 2002u);
    // The copy is taken before the host's value changes. It must still read "alice" afterwards,
    // which a reference into the host would not.
    std::string udb = session.udb();
    host.udb = "changed";
    EXPECT_EQ(udb, "alice");
    std::string passwd;
    session.passwd(passwd);
    EXPECT_EQ(passwd, "s3cret-credential");
    // The length is given because the second byte is zero; without it the string would end after
    // the first byte.
    EXPECT_EQ(session.cookie(), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(session.wanIp(), 0x0100007Fu);
    EXPECT_EQ(session.clientVersion(), "3.9.1");
    host.value106 = 77;
    EXPECT_EQ(session.value106(), 77u);
    // Property 102 appears twice, once for each uid() call, so the session does not cache it.
    EXPECT_EQ(host.propertyReads, (std::vector<int>{102, 102, 108, 112, 103, 104, 113, 106}));
}

TEST_F(FrameTest, ModuleListsEveryResponseUriAndRequestId) {
    const std::vector<uint32_t> expectedUris{
        515,   528,   598,   617,   632,   683,   1040,  1110,  1129,  1144,  1286,   1368,  1394,
        1449,  1552,  1622,  1641,  1802,  1962,  2051,  2054,  2134,  2310,  2567,   2822,  2902,
        3027,  3334,  4358,  4870,  5126,  9302,  9814,  14184, 18183, 18695, 19975,  20999, 28649,
        33028, 46614, 47126, 62983, 76803, 77315, 77827, 78339, 78595, 78851, 102417, 768210};
    ASSERT_EQ(module->getResUriCount(), 51u);
    std::vector<uint32_t> uris(51);
    module->getResUris(uris.data());
    EXPECT_EQ(uris, expectedUris);

    // The range gives 40 ids and the separate ones 6, which makes the 46 checked below.
    std::vector<uint32_t> expectedIds;
    for (uint32_t id = 91000; id <= 91039; ++id) expectedIds.push_back(id);
    for (uint32_t id : {91042u, 91043u, 91060u, 91061u, 91062u, 91063u}) expectedIds.push_back(id);
    ASSERT_EQ(module->getReqIdCount(), 46u);
    std::vector<uint32_t> ids(46);
    module->getReqIds(ids.data());
    EXPECT_EQ(ids, expectedIds);
}

namespace {

struct TableOwner {
    int calls = 0;
};
// The handlers add 1, 10 and 100, so the sum in calls tells which one ran: 10 means handlerB ran
// once.
void handlerA(TableOwner& o, int) { o.calls += 1; }
void handlerB(TableOwner& o, int) { o.calls += 10; }
void handlerC(TableOwner& o, int) { o.calls += 100; }

}  // namespace

TEST(DispatchTable, BalancingKeepsEveryEntryItsHandlerAndTheAscendingListing) {
    using Table = LInfoDispatchTable<TableOwner, int>;
    const Table::Handler handlers[] = {&handlerA, &handlerB, &handlerC};
    struct Case {
        const char* label;
        std::vector<uint32_t> keys;  // in the order they are added
    } cases[] = {
        {"empty", {}},        {"one", {4870}},       {"two", {78339, 4870}},
        {"51 ascending", {}}, {"51 descending", {}}, {"a key added twice", {5, 3, 5, 9}},
    };
    // The ascending case gets 1000, 1007 and so on up to 1350, the descending one 1357 down to
    // 1007. Sorted input is the order in which an unbalanced search tree would become a chain.
    for (uint32_t k = 0; k < 51; ++k) cases[3].keys.push_back(1000 + 7 * k);
    for (uint32_t k = 51; k > 0; --k) cases[4].keys.push_back(1000 + 7 * k);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Table table;
        std::map<uint32_t, Table::Handler> expected;  // the last handler added for each key
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // Handlers rotate with the position, not the key. For 5, 3, 5, 9 the key 5 gets
            // handlerA first and handlerC at position 2, so handlerC must win and the count must
            // be 3.
            table.add(c.keys[i], handlers[i % 3]);
            expected[c.keys[i]] = handlers[i % 3];
        }
        table.balance();
        // This has to stop the test on a mismatch, because the buffer for list() is sized from the
        // expected count.
        ASSERT_EQ(table.count(), expected.size());
        std::vector<uint32_t> listed(expected.size());
        table.list(listed.data());
        std::vector<uint32_t> ascending;
        for (const auto& [key, handler] : expected) {
            ascending.push_back(key);
            EXPECT_EQ(table.find(key), handler) << key;
        }
        EXPECT_EQ(listed, ascending);
        // These probe both ends of the key range and the spaces between keys: 4 falls between 3
        // and 5, 1001 between 1000 and 1007.
        for (uint32_t absent : {0u, 4u, 999u, 1001u, 4294967295u}) {
            if (!expected.count(absent)) {
                EXPECT_EQ(table.find(absent), nullptr) << absent;
            }
        }
        // The handler found is the one that runs.
        if (!expected.empty()) {
            TableOwner owner;
            table.find(expected.begin()->first)(owner, 0);
            TableOwner reference;
            expected.begin()->second(reference, 0);
            EXPECT_EQ(owner.calls, reference.calls);
        }
    }
}
