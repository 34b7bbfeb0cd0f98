// The rows a removal drops are kept, zeroed, for the new rows of the next
// scope (a sync drops its stale rows and then adds the new ones): a row that
// only the table held is made again in place of a new allocation, a row a
// snapshot holds never is, and what the next scope does not take is freed at
// its end. Allocations and bytes are counted by this executable's operator
// new (replaced_new/ReplacedNew.h).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fmbase/FmbaseTestSupport.h"
#include "fmbase/data/WriteLock.h"
#include "replaced_new/ReplacedNew.h"

using Data::CellValue;
using Data::RowKey;
using fmtest::id;

namespace {

constexpr uint32_t kRows = 1000;
constexpr uint32_t kDropped = 100;

std::u16string nameOf(uint32_t key) {
    std::u16string s = u"a name of forty units or so, for row ";
    for (char c : std::to_string(key)) s.push_back(static_cast<char16_t>(c));
    return s;
}

}  // namespace

class RowReuse : public fmtest::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        table = friends();
        ASSERT_TRUE(table);
        Data::WriteLock lock(table->getWriter());
        for (uint32_t k = 1; k <= kRows; ++k) {
            const std::u16string name = nameOf(k);
            const CellValue values[] = {CellValue::dword(id(u"dwGen"), k), CellValue::string(id(u"strName"), name)};
            lock->writeRow(RowKey{k}, values, 2);
        }
    }

    // Drops rows 1 to kDropped in a scope of their own.
    void dropFirstRows() {
        std::vector<uint32_t> keep;
        for (uint32_t k = kDropped + 1; k <= kRows; ++k) keep.push_back(k);
        table->getWriter()->removeRowsNotIn(keep.data(), keep.size());
        ASSERT_EQ(table->getRows()->count(), kRows - kDropped);
    }

    // Adds rows kRows + 1 on, `count` of them, in one scope, each with its
    // generation only (its name left empty); returns the allocations made.
    long addRows(uint32_t count) {
        const replaced_new::FailNth counting(0);
        {
            Data::WriteLock lock(table->getWriter());
            for (uint32_t k = kRows + 1; k <= kRows + count; ++k) {
                const CellValue values[] = {CellValue::dword(id(u"dwGen"), k)};
                lock->writeRow(RowKey{k}, values, 1);
            }
        }
        return static_cast<long>(counting.count());
    }

    comptr<Data::ITable> table;
};

TEST_F(RowReuse, DroppedRowsAreMadeAgainForTheNewRowsOfTheNextScope) {
    dropFirstRows();
    const long made = addRows(kDropped);
    // A new allocation for each new row would be kDropped at least.
    EXPECT_LT(made, 10) << made << " allocations for " << kDropped << " new rows";
    // The rows made again hold nothing of what they held: the name is empty.
    for (uint32_t k = kRows + 1; k <= kRows + kDropped; ++k) {
        SCOPED_TRACE(k);
        auto row = table->getRow(RowKey{k});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->getDword(id(u"dwId")), k);
        EXPECT_EQ(row->getDword(id(u"dwGen")), k);
        EXPECT_EQ(row->getString(id(u"strName")), u"");
    }
    for (uint32_t k = 1; k <= kDropped; ++k) EXPECT_FALSE(table->getRow(RowKey{k})) << k;
    EXPECT_EQ(table->getRow(RowKey{kRows})->getString(id(u"strName")), nameOf(kRows));
    EXPECT_EQ(table->getRows()->count(), kRows);
}

TEST_F(RowReuse, ARowASnapshotHoldsIsNeverMadeAgain) {
    std::vector<comptr<Data::IRow>> held;
    for (uint32_t k = 1; k <= kDropped; ++k) held.push_back(table->getRow(RowKey{k}));
    dropFirstRows();
    const long made = addRows(kDropped);
    EXPECT_GE(made, static_cast<long>(kDropped)) << "every new row is a new allocation";
    for (uint32_t k = 1; k <= kDropped; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(held[k - 1]->getDword(id(u"dwGen")), k);
        EXPECT_EQ(held[k - 1]->getString(id(u"strName")), nameOf(k));
    }
    EXPECT_EQ(table->getRow(RowKey{kRows + 1})->getString(id(u"strName")), u"");
}

TEST_F(RowReuse, WhatTheNextScopeDoesNotTakeIsFreedAtItsEnd) {
    const std::size_t full = replaced_new::liveBytes();
    dropFirstRows();
    const std::size_t dropped = replaced_new::liveBytes();
    // Ten new rows take ten of the hundred; the rest go at the scope's end.
    addRows(10);
    const std::size_t after = replaced_new::liveBytes();
    EXPECT_LT(after + (kDropped - 10) * 64, dropped) << "full " << full << ", dropped " << dropped;
    // A removal followed by a scope that adds nothing: the rows it dropped
    // are held until that scope ends.
    std::vector<uint32_t> keep;
    for (uint32_t k = kDropped + 51; k <= kRows + 10; ++k) keep.push_back(k);
    table->getWriter()->removeRowsNotIn(keep.data(), keep.size());
    ASSERT_EQ(table->getRows()->count(), keep.size());
    const std::size_t held = replaced_new::liveBytes();
    table->getWriter()->findRow(RowKey{kRows});
    EXPECT_LT(replaced_new::liveBytes() + 50 * 64, held);
}
