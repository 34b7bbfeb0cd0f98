// writeRows: rows given by ascending keys are merged into the table's index
// in one pass, new ones between, before and after the old; rows given in any
// other order are written one by one. Either way the table ends as writeRow
// of each row in turn would leave it, under one scope and one notice.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FmbaseTestSupport.h"
#include "fmbase/data/ITableWriter.h"
#include "fmbase/data/WriteLock.h"

using Data::CellValue;
using Data::RowKey;
using fmtest::id;

namespace {

// Rows of (key, generation, name) as a row source.
class Rows final : public Data::IRowSource {
public:
    struct Row {
        uint32_t key;
        uint32_t gen;
        std::u16string name;
    };
    explicit Rows(std::vector<Row> rows) : m_rows(std::move(rows)) {}

    std::size_t rowCount() const override { return m_rows.size(); }
    uint32_t rowKey(std::size_t i) const override { return m_rows[i].key; }
    // The cells live in one array that the next call overwrites, so the pointer handed out is good
    // only until then. The call count lets a test tell whether a row was asked for twice.
    std::size_t rowValues(std::size_t i, const CellValue** values) override {
        ++m_asked;
        m_values[0] = CellValue::dword(id(u"dwGen"), m_rows[i].gen);
        m_values[1] = CellValue::string(id(u"strName"), m_rows[i].name);
        *values = m_values;
        return 2;
    }
    std::size_t asked() const { return m_asked; }

private:
    std::vector<Row> m_rows;
    CellValue m_values[2];
    std::size_t m_asked = 0;
};

// Gives each write of a key its own text: nameOf(5, 100) is "row 5 of generation 100". Widening
// char by char is enough because the text is plain ASCII.
std::u16string nameOf(uint32_t key, uint32_t gen) {
    std::u16string s = u"row ";
    for (char c : std::to_string(key) + " of generation " + std::to_string(gen)) s.push_back(static_cast<char16_t>(c));
    return s;
}

}  // namespace

class RowMerge : public fmtest::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        table = friends();
        ASSERT_TRUE(table);
    }

    // key -> (gen, name) as the table holds them, in key order.
    std::map<uint32_t, std::pair<uint32_t, std::u16string>> contents() {
        // Reads the table twice over, by position in a snapshot and by key, so that a merge which
        // leaves the rows right but the index wrong is noticed here.
        std::map<uint32_t, std::pair<uint32_t, std::u16string>> out;
        auto rows = table->getRows();
        uint32_t previous = 0;
        for (uint32_t i = 0; i < rows->count(); ++i) {
            auto r = rows->getRow(i);
            const uint32_t key = r->getDword(id(u"dwId"));
            // The first row is exempt because previous starts at 0 and 0 is a key a row may have,
            // as in the case of the extremes.
            EXPECT_TRUE(i == 0 || key > previous) << "keys out of order at " << i;
            previous = key;
            auto found = table->getRow(RowKey{key});
            EXPECT_TRUE(found && found->getDword(id(u"dwGen")) == r->getDword(id(u"dwGen"))) << key;
            out[key] = {r->getDword(id(u"dwGen")), r->getString(id(u"strName"))};
        }
        return out;
    }

    comptr<Data::ITable> table;
};

TEST_F(RowMerge, RowsMergeIntoTheIndexAsWriteRowOfEachWould) {
    struct Case {
        const char* label;
        std::vector<uint32_t> existing;
        std::vector<uint32_t> written;  // in the order given, the last of a key wins
        // What the one notice must count. In the case that is not ascending, 5 and 3 are new and 2
        // was there, giving 2 added and 1 changed: the second write of 5 falls on a row added in
        // the same scope and counts as nothing more.
        uint32_t added;
        uint32_t changed;
    } cases[] = {
        {"into an empty table", {}, {1, 2, 3}, 3, 0},
        {"every row there already", {1, 2, 3}, {1, 2, 3}, 0, 3},
        {"some of the rows there", {10, 20, 30}, {20}, 0, 1},
        {"new rows before, between and after the old", {10, 20, 30}, {5, 10, 15, 25, 30, 35}, 4, 2},
        {"only new rows, all between", {10, 40}, {20, 30}, 2, 0},
        {"the extremes of the key", {7}, {0, 0xFFFFFFFFu}, 2, 0},
        {"not ascending: one by one, the last wins", {2}, {5, 3, 5, 2}, 2, 1},
        {"nothing to write", {1, 2}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing the table and opening it again starts each case without the rows of the one
        // before.
        db->removeTable(id(u"tblFriend"));
        table = friends();
        std::map<uint32_t, std::pair<uint32_t, std::u16string>> expected;
        {
            // The block ends this scope before the snapshot and the subscription below, so the
            // notice for the existing rows does not get into the log.
            Data::WriteLock lock(table->getWriter());
            for (uint32_t k : c.existing) {
                const std::u16string name = nameOf(k, 1);
                const CellValue v[] = {CellValue::dword(id(u"dwGen"), 1), CellValue::string(id(u"strName"), name)};
                lock->writeRow(RowKey{k}, v, 2);
                expected[k] = {1, name};
            }
        }
        auto before = table->getRows();
        std::vector<Rows::Row> rows;
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            // Generations start at 100 and rise with the position, so a written row differs from
            // an existing one, whose generation is 1, and a repeated key shows which write won.
            // For {5, 3, 5, 2}, row 5 must end with generation 102.
            const uint32_t gen = 100 + static_cast<uint32_t>(i);
            rows.push_back({c.written[i], gen, nameOf(c.written[i], gen)});
            expected[c.written[i]] = {gen, nameOf(c.written[i], gen)};
        }
        Rows source(rows);
        fmtest::NoticeLog log;
        auto sub = table->subscribe(log.callback());
        {
            // The lock's destructor ends the scope and so sends the notice; it has to run before
            // unsubscribe.
            Data::WriteLock lock(table->getWriter());
            lock->writeRows(source);
        }
        table->unsubscribe(sub);
        EXPECT_EQ(contents(), expected);
        // Repeats count too: {5, 3, 5, 2} asks four times, though only three rows come of it.
        EXPECT_EQ(source.asked(), c.written.size()) << "each row's values asked for once";
        // A scope that wrote no row sends no notice at all, rather than one with zero counts.
        if (c.added + c.changed == 0) {
            EXPECT_TRUE(log.notices.empty());
        } else {
            fmtest::expectNotices(log.notices, {fmtest::tableScope(id(u"tblFriend"), c.added, c.changed, 0)});
        }
        // The snapshot taken before still shows the rows as they were.
        ASSERT_EQ(before->count(), c.existing.size());
        for (uint32_t i = 0; i < before->count(); ++i) EXPECT_EQ(before->getRow(i)->getDword(id(u"dwGen")), 1u);
    }
}

TEST_F(RowMerge, ARowHandleFollowsItsRowThroughAMerge) {
    Data::WriteLock lock(table->getWriter());
    const CellValue one[] = {CellValue::dword(id(u"dwGen"), 1)};
    lock->writeRow(RowKey{20}, one, 1);
    // The handle is taken while 20 is the only row. The merge then puts 10 in front of it, moving
    // 20 from position 0 to 1, so a handle that went by its old position would write to row 10.
    auto row = lock->findRow(RowKey{20});
    ASSERT_TRUE(row);
    Rows source({{10, 2, u"ten"}, {30, 2, u"thirty"}});
    lock->writeRows(source);
    row->setDword(id(u"dwGen"), 7);
    // Still inside the lock: a read on the owning thread sees what the open scope has written. Row
    // 10 is checked as well, since it is where a misplaced write would land.
    EXPECT_EQ(table->getRow(RowKey{20})->getDword(id(u"dwGen")), 7u);
    EXPECT_EQ(table->getRow(RowKey{10})->getDword(id(u"dwGen")), 2u);
}
