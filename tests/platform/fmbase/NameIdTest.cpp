#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fmbase/NameId.h"

namespace {

std::u16string numbered(const char16_t* prefix, int i) {
    std::u16string s = prefix;
    for (char c : std::to_string(i)) s.push_back(static_cast<char16_t>(c));
    return s;
}

}  // namespace

TEST(NameId, SameNameSameIdAndReverseLookup) {
    const NameId alpha = insert_name_id(u"nameid.alpha");
    const NameId beta = insert_name_id(u"nameid.beta");
    const NameId wide = insert_name_id(u"nameid.\u4E2D\u6587");
    EXPECT_NE(alpha, 0);
    EXPECT_NE(beta, 0);
    EXPECT_NE(alpha, beta);
    EXPECT_NE(alpha, wide);
    EXPECT_EQ(insert_name_id(u"nameid.alpha"), alpha);
    EXPECT_EQ(insert_name_id(std::u16string(u"nameid.beta")), beta);
    EXPECT_NE(insert_name_id(u"nameid.Alpha"), alpha) << "names are case sensitive";
    EXPECT_EQ(name_of_id(alpha), u"nameid.alpha");
    EXPECT_EQ(name_of_id(wide), u"nameid.\u4E2D\u6587");
    EXPECT_EQ(name_of_id(0), u"");
}

TEST(NameId, IdsAreDenseFromOne) {
    // Every id from 1 up to the newest one names something, and the one
    // after it names nothing yet.
    static int run = 0;  // a name not seen before, also when tests repeat
    const NameId newest = insert_name_id(numbered(u"nameid.newest.", ++run));
    for (NameId i = 1; i <= newest; ++i) EXPECT_FALSE(name_of_id(i).empty()) << i;
    EXPECT_EQ(name_of_id(static_cast<NameId>(newest + 1)), u"");
}

TEST(NameId, ThreadsRacingOnTheSameNamesAgree) {
    constexpr int kThreads = 8;
    constexpr int kNames = 300;
    std::vector<std::vector<NameId>> ids(kThreads, std::vector<NameId>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            // Each thread walks the names in its own order.
            for (int k = 0; k < kNames; ++k) {
                int i = (k * 7 + t * 31) % kNames;
                ids[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] = insert_name_id(numbered(u"race.", i));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[static_cast<std::size_t>(t)], ids[0]) << "thread " << t;
    std::set<NameId> distinct(ids[0].begin(), ids[0].end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kNames));
    EXPECT_EQ(distinct.count(0), 0u);
    for (int i = 0; i < kNames; ++i) EXPECT_EQ(name_of_id(ids[0][static_cast<std::size_t>(i)]), numbered(u"race.", i));
}

namespace {

// Fills the registry; 0 when it then refuses new names with
// std::length_error and still resolves the names it has.
int exhaustRegistry() {
    const NameId kept = insert_name_id(u"exhaust.kept");
    bool threw = false;
    try {
        for (int i = 0; i < 70000; ++i) insert_name_id(numbered(u"exhaust.", i));
    } catch (const std::length_error&) {
        threw = true;
    }
    if (!threw || name_of_id(std::numeric_limits<NameId>::max()).empty()) return 1;
    if (insert_name_id(u"exhaust.kept") != kept) return 2;
    try {
        insert_name_id(u"exhaust.one-more");
        return 3;
    } catch (const std::length_error&) {
    }
    return 0;
}

}  // namespace

TEST(NameIdDeathTest, ThrowsLengthErrorOnceEveryIdIsTaken) {
    // Filling the registry would spoil it for the other tests: do it in a
    // child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(exhaustRegistry()), testing::ExitedWithCode(0), "");
}
