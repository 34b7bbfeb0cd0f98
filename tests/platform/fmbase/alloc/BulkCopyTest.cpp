// A bulk write (writeRows) over rows a snapshot holds: a user interface
// keeps getRows() across a sync, and every row the sync writes is copied
// first. The copies are cut from blocks of rows, so that the write makes a
// few allocations where it made one a row; the snapshot keeps the old
// values and the table takes the new; the blocks given back are kept for the
// next copy (no more than are in use) and freed by a bulk write that needs
// none; rows left alone in mostly empty blocks move out when written in
// bulk. Allocations and bytes are counted by this executable's operator new
// (replaced_new/ReplacedNew.h), allocations are made to fail in turn.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/fmbase/FmbaseTestSupport.h"
#include "fmbase/data/ITableWriter.h"
#include "fmbase/data/WriteLock.h"
#include "replaced_new/ReplacedNew.h"

using Data::CellValue;
using Data::RowKey;
using fmtest::id;

namespace {

// The bytes of one block of rows (RowBlocks.h).
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

// A name of `units` units that tells the row and its generation apart.
std::u16string nameOf(uint32_t key, uint32_t gen, std::size_t units) {
    std::u16string s = u"row " + std::u16string(1, u'a' + static_cast<char16_t>(gen % 26));
    for (char c : std::to_string(key)) s.push_back(static_cast<char16_t>(c));
    s.resize(units, u'.');
    return s;
}

// Rows first..last (every `step`-th), each with generation `gen` and its
// name of that generation, made beforehand: writing them allocates nothing
// of the source's.
class Rows final : public Data::IRowSource {
public:
    Rows(uint32_t first, uint32_t last, uint32_t gen, std::size_t units, uint32_t step = 1) : m_gen(gen) {
        for (uint32_t k = first; k <= last; k += step) {
            m_keys.push_back(k);
            m_names.push_back(nameOf(k, gen, units));
        }
    }
    std::size_t rowCount() const override { return m_keys.size(); }
    uint32_t rowKey(std::size_t i) const override { return m_keys[i]; }
    std::size_t rowValues(std::size_t i, const CellValue** values) override {
        m_values = {CellValue::dword(id(u"dwGen"), m_gen), CellValue::string(id(u"strName"), m_names[i])};
        *values = m_values.data();
        return m_values.size();
    }
    const std::vector<uint32_t>& keys() const { return m_keys; }

private:
    std::vector<uint32_t> m_keys;
    std::vector<std::u16string> m_names;
    uint32_t m_gen;
    std::array<CellValue, 2> m_values;
};

// Allocations made by `op` on this thread.
template <class Op>
long allocationsOf(Op&& op) {
    const replaced_new::FailNth counting(0);
    op();
    return static_cast<long>(counting.count());
}

void writeAll(Data::ITable& table, Rows& rows) {
    Data::WriteLock lock(table.getWriter());
    lock->writeRows(rows);
}

// Every row of `set` holds generation `gen` and its name of it.
void expectGeneration(const Data::IRowSet& set, uint32_t gen, std::size_t units, const char* what) {
    SCOPED_TRACE(what);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < set.count(); ++i) {
        auto row = set.getRow(i);
        const uint32_t key = row->getDword(id(u"dwId"));
        if (row->getDword(id(u"dwGen")) != gen || row->getString(id(u"strName")) != nameOf(key, gen, units)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "of " << set.count() << " rows";
}

}  // namespace

class BulkCopy : public fmtest::DatabaseTest {};

TEST_F(BulkCopy, ASnapshotHeldAcrossABulkWriteKeepsItsValuesAndTheCopiesComeInBlocks) {
    constexpr uint32_t kRows = 3000;
    struct Case {
        const char* label;
        std::size_t units;  // of each name
        long most;          // allocations of the write over rows a snapshot holds
        long least;
    } cases[] = {
        // Rows of about 130 bytes: a block holds some two thousand.
        {"small rows", 50, 16, 0},
        // Rows of 4,128 bytes, more than a block cuts: one allocation each.
        {"rows too large for a block", 2048, 2 * kRows, kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto table = db->createTable(id(u"tblFriend"));
        ASSERT_TRUE(table);
        Rows first(1, kRows, 1, c.units);
        writeAll(*table, first);
        // Rows 1 to 300 go, 3,001 to 3,300 come, the others are rewritten.
        const comptr<Data::IRowSet> held = table->getRows();
        Rows second(301, kRows + 300, 2, c.units);
        table->getWriter()->removeRowsNotIn(second.keys().data(), second.keys().size());
        fmtest::NoticeLog log;
        table->subscribe(log.callback());
        const long made = allocationsOf([&] { writeAll(*table, second); });
        EXPECT_LE(made, c.most);
        EXPECT_GE(made, c.least);
        fmtest::expectNotices(log.notices, {fmtest::tableScope(id(u"tblFriend"), 300, kRows - 300, 0)});
        ASSERT_EQ(held->count(), kRows);
        expectGeneration(*held, 1, c.units, "the snapshot");
        const comptr<Data::IRowSet> now = table->getRows();
        ASSERT_EQ(now->count(), kRows);
        EXPECT_EQ(now->getRow(0)->getDword(id(u"dwId")), 301u);
        expectGeneration(*now, 2, c.units, "the table");
        db->removeTable(id(u"tblFriend"));
    }
}

TEST_F(BulkCopy, BlocksComeBackForTheNextCopyAndABulkWriteThatNeedsNoneFreesThem) {
    constexpr uint32_t kRows = 20000;  // about ten blocks
    constexpr std::size_t kUnits = 50;
    auto table = friends();
    Rows first(1, kRows, 1, kUnits);
    writeAll(*table, first);
    const std::size_t alone = replaced_new::liveBytes();
    std::vector<long> made;
    std::vector<std::size_t> live;
    made.reserve(5);
    live.reserve(5);
    for (uint32_t gen = 2; gen <= 6; ++gen) {
        comptr<Data::IRowSet> held = table->getRows();
        Rows next(1, kRows, gen, kUnits);
        made.push_back(allocationsOf([&] { writeAll(*table, next); }));
        expectGeneration(*held, gen - 1, kUnits, "the snapshot");
        held = nullptr;
        live.push_back(replaced_new::liveBytes());
    }
    // The first copies take new blocks; from the third on, the copy takes
    // the blocks the snapshot before gave back, and the memory stays.
    EXPECT_GE(made[0], 8);
    for (std::size_t i = 2; i < made.size(); ++i) {
        SCOPED_TRACE("copy " + std::to_string(i + 1));
        EXPECT_LE(made[i], 1);
        EXPECT_EQ(live[i], live[1]);
    }
    // The table's rows and the blocks kept: at most two copies of the rows.
    EXPECT_LE(live.back(), alone + alone);
    // A bulk write over rows nobody else holds copies nothing: the blocks
    // kept go.
    Rows plain(1, kRows, 7, kUnits);
    writeAll(*table, plain);
    EXPECT_LE(replaced_new::liveBytes() + 6 * kBlockBytes, live.back());
    expectGeneration(*table->getRows(), 7, kUnits, "the table");
}

TEST_F(BulkCopy, RowsLeftInMostlyEmptyBlocksMoveOutWhenWrittenInBulk) {
    constexpr uint32_t kRows = 20000;
    constexpr std::size_t kUnits = 50;
    auto table = friends();
    Rows first(1, kRows, 1, kUnits);
    writeAll(*table, first);
    {
        // Every row copied into blocks.
        const comptr<Data::IRowSet> held = table->getRows();
        Rows copied(1, kRows, 2, kUnits);
        writeAll(*table, copied);
    }
    Rows plain(1, kRows, 3, kUnits);
    writeAll(*table, plain);
    // One row in a hundred stays: each block keeps a few.
    Rows few(1, kRows, 4, kUnits, 100);
    table->getWriter()->removeRowsNotIn(few.keys().data(), few.keys().size());
    table->getWriter()->findRow(RowKey{1});  // the scope that frees the spares
    const std::size_t pinned = replaced_new::liveBytes();
    writeAll(*table, few);
    // The few rows move into one block, and the others go.
    Rows again(1, kRows, 5, kUnits, 100);
    writeAll(*table, again);
    EXPECT_LE(replaced_new::liveBytes() + 6 * kBlockBytes, pinned);
    const comptr<Data::IRowSet> now = table->getRows();
    ASSERT_EQ(now->count(), few.keys().size());
    expectGeneration(*now, 5, kUnits, "the table");
}

// Every allocation of a bulk write over rows a snapshot holds, several
// blocks of them, made to fail in turn: the write ends in std::bad_alloc,
// the snapshot keeps its values, every row is there once with its old
// generation or the new, and the next write completes.
TEST_F(BulkCopy, AnAllocationFailingAnywhereInABulkCopyLeavesTheTableWhole) {
    constexpr uint32_t kRows = 6000;
    constexpr std::size_t kUnits = 50;
    long n = 1;
    for (; n < 100; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        auto table = db->createTable(id(u"tblFriend"));
        ASSERT_TRUE(table);
        Rows first(1, kRows, 1, kUnits, 2);
        writeAll(*table, first);
        const comptr<Data::IRowSet> held = table->getRows();
        // The odd rows come among the even ones, which are rewritten.
        Rows second(1, kRows, 2, kUnits);
        bool failed = false;
        try {
            const replaced_new::FailNth failing(static_cast<uint64_t>(n));
            writeAll(*table, second);
            failed = failing.failed();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        expectGeneration(*held, 1, kUnits, "the snapshot");
        const comptr<Data::IRowSet> now = table->getRows();
        uint32_t wrong = 0;
        uint32_t previous = 0;
        for (uint32_t i = 0; i < now->count(); ++i) {
            auto row = now->getRow(i);
            const uint32_t key = row->getDword(id(u"dwId"));
            const uint32_t gen = row->getDword(id(u"dwGen"));
            // Each column its old value (none for a new row) or the new;
            // the values are written in order, so a new name comes with the
            // new generation.
            const std::u16string name = row->getString(id(u"strName"));
            const bool listed = key % 2 == 1;
            const bool oldGen = gen == (listed ? 1u : 0u);
            const bool oldName = name == (listed ? nameOf(key, 1, kUnits) : u"");
            const bool newName = name == nameOf(key, 2, kUnits);
            if (key <= previous || !(oldGen || gen == 2) || !(oldName || newName) || (newName && gen != 2)) ++wrong;
            previous = key;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GE(now->count(), kRows / 2);
        if (!failed) {
            EXPECT_EQ(now->count(), kRows);
            break;
        }
        Rows retry(1, kRows, 2, kUnits);
        writeAll(*table, retry);
        expectGeneration(*table->getRows(), 2, kUnits, "after the next write");
        db->removeTable(id(u"tblFriend"));
    }
    EXPECT_GE(n, 3) << "the copy takes blocks";
    EXPECT_LT(n, 100) << "the write never got through";
}
