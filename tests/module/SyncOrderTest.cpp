#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "module/ModuleFixture.h"
#include "store/LInfoSyncOrder.h"

// Lists whose entries arrive out of sid order: the store visits them in sid
// order, and of entries with the same sid the last one listed still wins.
namespace {

struct OrderCase {
    const char* label;
    std::vector<uint32_t> sids;  // as listed; a repeated sid is written last-wins
};

std::vector<OrderCase> orderCases() {
    return {
        {"descending, more entries than the lookahead", {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"shuffled, a sid repeated apart", {7, 3, 11, 5, 1, 9, 5, 2, 12, 4, 10, 6, 8}},
        {"a short list, one swap", {2, 1, 3}},
        {"repeated sids only, out of order", {4, 4, 2, 2}},
        {"600 entries in no order, some sids listed twice (a radix sort's length)",
         [] {
             std::vector<uint32_t> sids;
             uint32_t seed = 12345;
             for (uint32_t i = 0; i < 600; ++i) {
                 seed = seed * 1103515245u + 12345u;
                 sids.push_back(1 + (seed >> 8) % 500);
             }
             return sids;
         }()},
    };
}

// "n<position>": which listed entry a row came from.
std::string nameAt(std::size_t position) { return "n" + std::to_string(position); }

// What the table must hold: every distinct sid, ascending, with the name of
// its last entry in the list.
std::vector<std::pair<uint32_t, std::string>> expectedRows(const std::vector<uint32_t>& listed) {
    std::map<uint32_t, std::string> last;
    for (std::size_t i = 0; i < listed.size(); ++i) last[listed[i]] = nameAt(i);
    return {last.begin(), last.end()};
}

}  // namespace

class SyncOrder : public LoggedInModuleTest {
protected:
    void expectTable(const char16_t* table, const std::vector<uint32_t>& listed) {
        const auto expected = expectedRows(listed);
        std::vector<uint32_t> expectedSids;
        for (const auto& [sid, name] : expected) expectedSids.push_back(sid);
        EXPECT_EQ(sids(table), expectedSids);
        for (const auto& [sid, name] : expected) {
            SCOPED_TRACE("sid " + std::to_string(sid));
            auto r = row(table, sid);
            ASSERT_TRUE(r);
            EXPECT_EQ(text(r, u"strName"), name);
            EXPECT_EQ(r->getDword(col(u"dwAsid")), sid + 1000);
        }
    }
};

TEST_F(SyncOrder, FavouritesOutOfOrderAreAllStoredAndTheLastOfASidWins) {
    for (const OrderCase& c : orderCases()) {
        SCOPED_TRACE(c.label);
        PSyncSListRes res;
        for (std::size_t i = 0; i < c.sids.size(); ++i) {
            PSListItem item;
            item.sid = c.sids[i];
            item.asid = c.sids[i] + 1000;
            item.name = nameAt(i);
            res.list.push_back(item);
        }
        respond(4870, res);
        expectTable(u"tblLoginSList", c.sids);
    }
}

// A favourite list in no order whose body is larger than the caches is read
// a block of entries at a time; the table holds the same as for any list.
// 2,000 entries of 9,000-byte addresses (18 MB), about 1,650 sids: more
// than one block, walked down when every row is new and up when every row
// is there.
TEST_F(SyncOrder, ALargeBodyInNoOrderIsStoredEntryForEntry) {
    constexpr uint32_t kEntries = 2000;
    std::vector<uint32_t> listed;
    uint32_t seed = 777;
    for (uint32_t i = 0; i < kEntries; ++i) {
        seed = seed * 1103515245u + 12345u;
        listed.push_back(1 + (seed >> 8) % 5000);  // some sids listed twice
    }
    const auto addressAt = [](std::size_t position) {
        std::string a = "http://logo/" + std::to_string(position) + "/";
        a.resize(9000, static_cast<char>('a' + position % 26));
        return a;
    };
    PSyncSListRes res;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        PSListItem item;
        item.sid = listed[i];
        item.asid = listed[i] + 1000;
        item.name = nameAt(i);
        item.custLogoUrl = addressAt(i);
        item.users = static_cast<uint32_t>(i);
        res.list.push_back(item);
    }
    std::map<uint32_t, std::size_t> last;
    for (std::size_t i = 0; i < listed.size(); ++i) last[listed[i]] = i;
    for (const char* pass : {"every row new", "every row there"}) {
        SCOPED_TRACE(pass);
        respond(4870, res);
        expectTable(u"tblLoginSList", listed);
        for (const auto& [sid, position] : last) {
            auto r = row(u"tblLoginSList", sid);
            ASSERT_TRUE(r);
            EXPECT_EQ(text(r, u"strCustLogoUrl"), addressAt(position)) << "sid " << sid;
            EXPECT_EQ(r->getDword(col(u"dwUsers")), position) << "sid " << sid;
        }
    }
}

TEST_F(SyncOrder, GuildsOutOfOrderAreAllStoredAndTheLastOfASidWins) {
    for (const OrderCase& c : orderCases()) {
        SCOPED_TRACE(c.label);
        PSyncMListRes res;
        for (std::size_t i = 0; i < c.sids.size(); ++i) {
            PGuildItem item;
            item.sid = c.sids[i];
            item.asid = c.sids[i] + 1000;
            item.name = nameAt(i);
            item.roler = static_cast<uint32_t>(i);
            res.list.push_back(item);
        }
        respond(2567, res);
        expectTable(u"tblLoginGuild", c.sids);
        // The role of the last entry of each sid, too.
        std::map<uint32_t, uint32_t> lastRole;
        for (std::size_t i = 0; i < c.sids.size(); ++i) lastRole[c.sids[i]] = static_cast<uint32_t>(i);
        for (const auto& [sid, role] : lastRole) {
            EXPECT_EQ(row(u"tblLoginGuild", sid)->getDword(col(u"dwRoler")), role) << "sid " << sid;
        }
    }
}

TEST(SyncOrderOf, TheLastEntryOfEachKeyInAscendingOrder) {
    struct Case {
        const char* label;
        std::vector<uint32_t> keys;
        std::vector<uint32_t> expectedKeys;
        std::vector<uint32_t> expectedPositions;
        bool identity;
    } cases[] = {
        {"empty", {}, {}, {}, true},
        {"ascending: the list itself", {1, 5, 9}, {1, 5, 9}, {0, 1, 2}, true},
        {"ascending with repeats", {1, 1, 5, 9, 9, 9}, {1, 5, 9}, {1, 2, 5}, false},
        {"descending", {9, 5, 1}, {1, 5, 9}, {2, 1, 0}, false},
        {"repeats apart", {5, 1, 5, 0xFFFFFFFFu, 1, 0}, {0, 1, 5, 0xFFFFFFFFu}, {5, 4, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LInfoSyncOrder::KeyOrder order = LInfoSyncOrder::lastByKey(c.keys);
        EXPECT_EQ(order.identity, c.identity);
        EXPECT_EQ(std::vector<uint32_t>(order.keys, order.keys + order.size), c.expectedKeys);
        std::vector<uint32_t> positions;
        for (std::size_t i = 0; i < order.size; ++i) positions.push_back(order.position(i));
        EXPECT_EQ(positions, c.expectedPositions);
    }
}

TEST(SyncOrderOf, TheRadixSortAgreesWithAStableSortByKey) {
    // Lengths about the switch to the radix sort, keys that differ in one
    // byte only and in all four.
    for (std::size_t n : {255u, 256u, 257u, 5000u}) {
        for (uint32_t spread : {0xFFu, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::to_string(n) + " keys up to " + std::to_string(spread));
            std::vector<uint64_t> keyed;
            uint64_t seed = n * 31 + spread;
            for (std::size_t i = 0; i < n; ++i) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                const auto key = static_cast<uint32_t>(seed >> 32) & spread;
                keyed.push_back((uint64_t{key} << 32) | i);
            }
            std::vector<uint64_t> expected = keyed;
            std::stable_sort(expected.begin(), expected.end(),
                             [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); });
            LInfoSyncOrder::sortByHigh32(keyed);
            EXPECT_EQ(keyed, expected);
        }
    }
}
