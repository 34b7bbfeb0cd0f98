/*
 * Supplies what the database tests share: a template, unused database ids, a fixture that creates
 * and drops a database, and helpers that collect, build and compare change notices. The fixture
 * loads the template before the test body runs, and containers are made only when a test asks for
 * them. A NoticeLog gathers notices through its callback, and expectNotices then compares them
 * with ones built by tableScope or notice.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/Database.h"

namespace fmtest {

// Tests look a name up again wherever they need it, which relies on equal names giving equal ids.
inline NameId id(std::u16string_view name) { return insert_name_id(name); }

// A template with one field set and two tables of every column type.
inline constexpr char kTemplate[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- A view would be declared as:
  <view name="vwFriend" owner-table="tblFriend"></view> -->
<tables>
  <fieldset name="fsUser">
    <col name="dwUid" type="dword"/>
    <col name="strNick" type="string"/>
    <col name="bOnline" type="bool"/>
    <!-- a comment between columns -->
    <col name="btLevel" type="byte"/>
    <col name="dw64Stamp" type="dword64"/>
    <col name="blobTicket" type="blob"/>
  </fieldset>
  <table name="tblFriend" index-col="dwId" index-type="map">
    <col name="dwId" type="dword"/>
    <col name="strName" type="string"/>
    <col name="dwGen" type="dword"/>
    <col name="bFlag" type="bool"/>
    <col name="btKind" type="byte"/>
    <col name="dw64Big" type="dword64"/>
    <col name="blobData" type="blob"/>
  </table>
  <table name="tblGroup" index-col="dwGroup" index-type="map">
    <col name="strTitle" type="string"/>
    <col name="dwGroup" type="dword"/>
  </table>
</tables>
)";

// The static in an inline function is one counter for the whole test program, and the atomic step
// keeps ids distinct across threads. Starting at 0x7F000000 keeps them far from small fixed ids.
inline uint32_t nextDatabaseId() {
    static std::atomic<uint32_t> next{0x7F000000u};
    return next.fetch_add(1);
}

// A fresh database with kTemplate loaded, dropped after the test.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbId = nextDatabaseId();
        db = Data::createDatabase(dbId);
        // A fatal failure here makes the framework skip the test body, so tests can use db without
        // checking it.
        ASSERT_TRUE(db);
        ASSERT_NE(db->loadDataTemplate(kTemplate, std::strlen(kTemplate)), 0);
    }
    void TearDown() override {
        db = nullptr;
        Data::dropDatabase(dbId);
    }

    comptr<Data::ITable> friends() {
        auto t = db->createTable(id(u"tblFriend"));
        // ASSERT_TRUE can't be used in a function that returns a value, so a failed creation is
        // reported and the null handle is still returned.
        EXPECT_TRUE(t);
        return t;
    }

    uint32_t dbId = 0;
    comptr<Data::IDatabase> db;
};

// Collects the notices a subscription hears.
struct NoticeLog {
    std::vector<Data::ChangeNotice> notices;
    Data::ChangeCallback callback() {
        // Captures this, so the log must stay in place and outlive the subscription it is given
        // to.
        return [this](const Data::ChangeNotice& n) { notices.push_back(n); };
    }
};

inline bool sameNotice(const Data::ChangeNotice& a, const Data::ChangeNotice& b) {
    return a.kind == b.kind && a.container == b.container && a.added == b.added && a.changed == b.changed &&
           a.removed == b.removed;
}

// Writes the counts as added, changed and removed: one added and two changed rows read "+1 ~2 -0".
inline std::string describe(const Data::ChangeNotice& n) {
    return "{kind " + std::to_string(static_cast<int>(n.kind)) + ", container " + std::to_string(n.container) + ", +" +
           std::to_string(n.added) + " ~" + std::to_string(n.changed) + " -" + std::to_string(n.removed) + "}";
}

inline std::string describe(const std::vector<Data::ChangeNotice>& ns) {
    std::string s = "[";
    for (const auto& n : ns) s += describe(n) + " ";
    return s + "]";
}

inline void expectNotices(const std::vector<Data::ChangeNotice>& actual,
                          const std::vector<Data::ChangeNotice>& expected) {
    // Sizes are compared first, and the loop stops at the first difference, so expected is never
    // indexed past its end. Order matters: the same notices in another sequence fail.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) same = sameNotice(actual[i], expected[i]);
    EXPECT_TRUE(same) << "actual " << describe(actual) << "\nexpected " << describe(expected);
}

inline Data::ChangeNotice tableScope(NameId table, uint32_t added, uint32_t changed, uint32_t removed) {
    Data::ChangeNotice n;
    n.kind = Data::ChangeNotice::Kind::TableScope;
    n.container = table;
    n.added = added;
    n.changed = changed;
    n.removed = removed;
    return n;
}

// For notices other than row counts of a table scope; added and removed keep the defaults of
// ChangeNotice.
inline Data::ChangeNotice notice(Data::ChangeNotice::Kind kind, NameId container, uint32_t changed = 0) {
    Data::ChangeNotice n;
    n.kind = kind;
    n.container = container;
    n.changed = changed;
    return n;
}

}  // namespace fmtest
