// The bytes a table holds after a removal, counted by the allocation meter
// (replaced_new/AllocationMeter.h): the rows a removal drops are kept as
// spares for the next scope's new rows, but at most a quarter of the rows
// there were; every other dropped row is freed at once, and the spares that
// the next scope does not take are freed when it ends.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fmbase/FmbaseTestSupport.h"
#include "fmbase/data/WriteLock.h"
#include "replaced_new/AllocationMeter.h"

using Data::CellValue;
using Data::RowKey;
using fmtest::id;

namespace {

constexpr uint32_t kRows = 4000;

// A name of 200 units: each row's record is about 450 bytes, its entry in
// the index 16, so that the rows' bytes are what a table holds.
std::u16string nameOf(uint32_t key) {
    std::u16string s(200, u'n');
    const std::string digits = std::to_string(key);
    for (std::size_t i = 0; i < digits.size(); ++i) s[i] = static_cast<char16_t>(digits[i]);
    return s;
}

}  // namespace

class TableSpareMemory : public fmtest::DatabaseTest {};

TEST_F(TableSpareMemory, ARemovalKeepsAtMostAQuarterOfTheRowsAsSparesAndTheNextScopeFreesThem) {
    struct Case {
        const char* label;
        uint32_t kept;    // of kRows, the rows listed to stay
        uint32_t spares;  // the most rows kept as spares
    } cases[] = {
        // More than a quarter stays: the index keeps its room, and a quarter
        // of the rows there were (1,000) is the most kept of the 2,800 gone.
        {"30 % stay", kRows * 3 / 10, kRows / 4},
        // Fewer go than a quarter: every one may be kept.
        {"90 % stay", kRows * 9 / 10, kRows / 10},
        // Fewer than a quarter stay: the index moves into a vector of their
        // size, and no spare is kept (they would outnumber the rows).
        {"10 % stay", kRows / 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AllocationMeter meter;
        auto table = db->createTable(id(u"tblFriend"));
        ASSERT_TRUE(table);
        {
            Data::WriteLock lock(table->getWriter());
            for (uint32_t k = 1; k <= kRows; ++k) {
                const std::u16string name = nameOf(k);
                const CellValue values[] = {CellValue::dword(id(u"dwGen"), k), CellValue::string(id(u"strName"), name)};
                lock->writeRow(RowKey{k}, values, 2);
            }
        }
        const std::size_t full = meter.live();
        // A row's bytes, its share of the index included (an upper bound).
        const std::size_t row = full / kRows;
        ASSERT_GT(row, 400u);

        std::vector<uint32_t> keep;
        for (uint32_t k = 1; k <= c.kept; ++k) keep.push_back(k * kRows / c.kept);
        auto writer = table->getWriter();
        writer->removeRowsNotIn(keep.data(), keep.size());
        ASSERT_EQ(table->getRows()->count(), c.kept);
        const std::size_t afterRemoval = meter.live();
        // The rows that stay, the spares and the spares' pointers, the index
        // at its room of before (at most twice the rows) and a little more.
        const std::size_t held = std::size_t{c.kept + c.spares} * row + std::size_t{c.spares} * sizeof(void*) +
                                 std::size_t{kRows} * 2 * 16 + 4096;
        EXPECT_LE(afterRemoval, held) << "of " << full << " bytes for " << kRows << " rows, " << afterRemoval
                                      << " are held with " << c.kept << " rows left";

        // The next scope adds nothing: the spares go when it ends.
        writer->findRow(RowKey{keep.front()});
        const std::size_t afterNextScope = meter.live();
        const std::size_t rowsOnly =
            std::size_t{c.kept} * row + std::size_t{c.spares} * sizeof(void*) + std::size_t{kRows} * 2 * 16 + 4096;
        EXPECT_LE(afterNextScope, rowsOnly) << afterNextScope << " bytes held once the next scope ended";
        // The rows that stay are whole.
        for (uint32_t k : {keep.front(), keep[keep.size() / 2], keep.back()}) {
            auto r = table->getRow(RowKey{k});
            ASSERT_TRUE(r) << k;
            EXPECT_EQ(r->getDword(id(u"dwGen")), k);
            EXPECT_EQ(r->getString(id(u"strName")), nameOf(k));
        }
        table = nullptr;
        writer = nullptr;
        db->removeTable(id(u"tblFriend"));
    }
}
