// A table that shrinks gives its memory back, long before its last row goes:
// the bytes in use are counted by this executable's operator new
// (replaced_new/ReplacedNew.h).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/fmbase/FmbaseTestSupport.h"
#include "fmbase/data/WriteLock.h"
#include "replaced_new/ReplacedNew.h"

using Data::RowKey;
using fmtest::id;

class TableMemory : public fmtest::DatabaseTest {};

TEST_F(TableMemory, AMillionRowsShrunkToThreeGiveTheirMemoryBack) {
    constexpr uint32_t kRows = 1000000;
    constexpr std::size_t kMiB = 1024 * 1024;
    auto table = db->createTable(id(u"tblGroup"));
    ASSERT_TRUE(table);
    const std::size_t base = replaced_new::liveBytes();
    {
        Data::WriteLock lock(table->getWriter());
        for (uint32_t k = 1; k <= kRows; ++k) lock->writeRow(RowKey{k}, nullptr, 0);
    }
    const std::size_t full = replaced_new::liveBytes() - base;
    // Each row is an entry of the table's index (16 bytes) and its record
    // (16 bytes at least: its header, the key and the end of its text).
    EXPECT_GT(full, std::size_t{kRows} * 32);

    const uint32_t keep[] = {1, kRows / 2, kRows};
    table->getWriter()->removeRowsNotIn(keep, 3);
    ASSERT_EQ(table->getRows()->count(), 3u);
    // Three nodes keep at most three blocks of 1,024 nodes (64 KiB each).
    const std::size_t left = replaced_new::liveBytes() - base;
    EXPECT_LE(left, kMiB) << "of " << full << " bytes, " << left << " are still in use";
    ::testing::Test::RecordProperty("bytes_full", static_cast<int>(full));
    ::testing::Test::RecordProperty("bytes_left", static_cast<int>(left));
    // The rows that are left are whole, and the table grows again.
    EXPECT_TRUE(table->getRow(RowKey{kRows / 2}));
    table->getWriter()->addRow(RowKey{7});
    EXPECT_EQ(table->getRows()->count(), 4u);
}
