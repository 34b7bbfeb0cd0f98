/*
 * Drives one table through its writer and reads it back through snapshots, pinning down both what
 * a write changes and what it must leave alone. The fixture opens the table and a writer before
 * each test. Writes go through the rows that addRow and findRow return, or through writeRow, while
 * getRow and getRows give read-only rows that keep the values they had when taken. Groups of
 * writes are bracketed by lock and unlock; single calls are also made without them and take effect
 * on their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FmbaseTestSupport.h"

using Data::RowKey;
using fmtest::id;

class Tables : public fmtest::DatabaseTest {
protected:
    // The base fixture runs first. A failed ASSERT here makes gtest skip the test body, so the
    // tests use table and writer without checking them again.
    void SetUp() override {
        DatabaseTest::SetUp();
        table = friends();
        ASSERT_TRUE(table);
        writer = table->getWriter();
        ASSERT_TRUE(writer);
    }

    // Reads the index column of each row in the set's own order, so comparing the result with a
    // list checks membership, order and the absence of duplicates at once.
    std::vector<uint32_t> keys(const comptr<Data::IRowSet>& rows) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < rows->count(); ++i) out.push_back(rows->getRow(i)->getDword(id(u"dwId")));
        return out;
    }

    comptr<Data::ITable> table;
    comptr<Data::ITableWriter> writer;
};

TEST_F(Tables, NewRowHasItsIndexSetAndEveryOtherColumnEmpty) {
    writer->lock();
    auto row = writer->addRow(RowKey{42});
    writer->unlock();
    ASSERT_TRUE(row);
    // The same checks run on the writer's row, used after its unlock, and on a fresh snapshot, so
    // neither path may leave a column unset.
    for (const auto& read : {row, table->getRow(RowKey{42})}) {
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getDword(id(u"dwId")), 42u);
        EXPECT_EQ(read->getString(id(u"strName")), u"");
        EXPECT_EQ(read->getDword(id(u"dwGen")), 0u);
        EXPECT_FALSE(read->getBool(id(u"bFlag")));
        EXPECT_EQ(read->getByte(id(u"btKind")), 0u);
        EXPECT_EQ(read->getDword64(id(u"dw64Big")), 0u);
        EXPECT_EQ(read->getBlob(id(u"blobData")), "");
    }
}

TEST_F(Tables, AddRowOfAnExistingKeyReturnsThatRow) {
    writer->lock();
    auto first = writer->addRow(RowKey{1});
    first->setString(id(u"strName"), u"first name");
    first->setDword(id(u"dwGen"), 10);
    first->setBool(id(u"bFlag"), true);
    writer->unlock();

    // A second bracket, so the values written in the first have to survive the unlock as well as
    // the repeated addRow.
    writer->lock();
    auto again = writer->addRow(RowKey{1, 7});  // the kind is ignored
    again->setDword(id(u"dwGen"), 11);
    writer->unlock();

    auto row = table->getRow(RowKey{1});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->getDword(id(u"dwGen")), 11u) << "written columns are overwritten";
    EXPECT_EQ(row->getString(id(u"strName")), u"first name") << "other columns are kept";
    EXPECT_TRUE(row->getBool(id(u"bFlag")));
    // One row, although the second key was built with a further member: only the index value tells
    // rows apart here.
    EXPECT_EQ(table->getRows()->count(), 1u);
    EXPECT_EQ(first->getDword(id(u"dwGen")), 11u) << "both writer rows are the same row";
}

TEST_F(Tables, FindAndRemoveOfAbsentRowsAreHarmless) {
    writer->lock();
    EXPECT_FALSE(writer->findRow(RowKey{5}));
    writer->removeRow(RowKey{5});
    writer->addRow(RowKey{5});
    writer->addRow(RowKey{6});
    // Key 5 now exists, so the first removal takes it and the second finds nothing. Neither may
    // touch its neighbour 6.
    writer->removeRow(RowKey{5});
    writer->removeRow(RowKey{5});
    EXPECT_FALSE(writer->findRow(RowKey{5}));
    EXPECT_TRUE(writer->findRow(RowKey{6}));
    writer->unlock();
    EXPECT_FALSE(table->getRow(RowKey{5}));
    EXPECT_EQ(keys(table->getRows()), std::vector<uint32_t>{6});
}

TEST_F(Tables, RowsEnumerateInAscendingIndexOrder) {
    writer->lock();
    // Added out of order and with both ends of the 32-bit range. 0xFFFFFFFF has to come last,
    // which a signed comparison would get wrong by sorting it as -1 before 0.
    for (uint32_t k : {50u, 3u, 0xFFFFFFFFu, 0u, 17u}) writer->addRow(RowKey{k});
    writer->unlock();
    EXPECT_EQ(keys(table->getRows()), (std::vector<uint32_t>{0u, 3u, 17u, 50u, 0xFFFFFFFFu}));
    EXPECT_FALSE(table->getRows()->getRow(5)) << "past the end";
}

TEST_F(Tables, SnapshotsAreUnaffectedByLaterWrites) {
    writer->lock();
    for (uint32_t k = 1; k <= 3; ++k) {
        auto row = writer->addRow(RowKey{k});
        row->setDword(id(u"dwGen"), 1);
        row->setString(id(u"strName"), u"v1");
        row->setBlob(id(u"blobData"), "b1", 2);
    }
    writer->unlock();
    // Three ways of holding old values: the whole set, one row fetched by key, and one row taken
    // out of the set. Each has to keep the first version through the writes below.
    auto before = table->getRows();
    auto oneRow = table->getRow(RowKey{2});
    auto heldRow = before->getRow(0);

    writer->lock();
    // The string grows while the blob keeps its two bytes, so the held rows are tried against a
    // value that needs more room and against one that would fit over the old bytes.
    for (uint32_t k = 1; k <= 3; ++k) {
        auto row = writer->findRow(RowKey{k});
        row->setDword(id(u"dwGen"), 2);
        row->setString(id(u"strName"), u"v2 is a longer value than the first");
        row->setBlob(id(u"blobData"), "b2", 2);
    }
    // The table keeps three rows, but not the same three, so a held set that followed the table
    // would show in its keys even though its count would still match.
    writer->removeRow(RowKey{3});
    writer->addRow(RowKey{4});
    writer->unlock();

    ASSERT_EQ(before->count(), 3u);
    EXPECT_EQ(keys(before), (std::vector<uint32_t>{1, 2, 3}));
    for (uint32_t i = 0; i < before->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(before->getRow(i)->getDword(id(u"dwGen")), 1u);
        EXPECT_EQ(before->getRow(i)->getString(id(u"strName")), u"v1");
        EXPECT_EQ(before->getRow(i)->getBlob(id(u"blobData")), "b1");
    }
    EXPECT_EQ(oneRow->getDword(id(u"dwGen")), 1u);
    EXPECT_EQ(heldRow->getString(id(u"strName")), u"v1");

    auto after = table->getRows();
    EXPECT_EQ(keys(after), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(after->getRow(0)->getDword(id(u"dwGen")), 2u);
    EXPECT_EQ(after->getRow(1)->getString(id(u"strName")), u"v2 is a longer value than the first");
}

TEST_F(Tables, SnapshotRowsAreReadOnly) {
    // A single chained write without a lock, which the snapshots below already see.
    writer->addRow(RowKey{1})->setDword(id(u"dwGen"), 1);
    auto fromSet = table->getRows()->getRow(0);
    auto fromKey = table->getRow(RowKey{1});
    for (const auto& row : {fromSet, fromKey}) {
        row->setDword(id(u"dwGen"), 99);
        row->setString(id(u"strName"), u"ignored");
        row->setDword(id(u"dwId"), 5);
        EXPECT_EQ(row->getDword(id(u"dwGen")), 1u);
    }
    // A fresh snapshot shows that the ignored writes did not pass through the read-only rows into
    // the table either.
    auto current = table->getRow(RowKey{1});
    EXPECT_EQ(current->getDword(id(u"dwGen")), 1u);
    EXPECT_EQ(current->getString(id(u"strName")), u"");
}

TEST_F(Tables, ColumnsOfEveryTypeAndMismatchedAccess) {
    // Each case writes one column and reads it back through its own type
    // and through another type, which gives the empty value.
    struct Case {
        const char* label;
        std::function<void(Data::IRow&)> write;
        std::function<bool(const Data::IRow&)> readsBack;
        // A mismatched read gives the empty value and does not convert: the byte 200 read as a
        // bool is false, and the dword64 read as a dword is 0, not its low half 0x76543210.
        std::function<bool(const Data::IRow&)> otherTypeIsEmpty;
    } cases[] = {
        {"dword", [](Data::IRow& r) { r.setDword(id(u"dwGen"), 0xFFFFFFFFu); },
         [](const Data::IRow& r) { return r.getDword(id(u"dwGen")) == 0xFFFFFFFFu; },
         [](const Data::IRow& r) { return r.getDword64(id(u"dwGen")) == 0; }},
        {"dword64", [](Data::IRow& r) { r.setDword64(id(u"dw64Big"), 0xFEDCBA9876543210ull); },
         [](const Data::IRow& r) { return r.getDword64(id(u"dw64Big")) == 0xFEDCBA9876543210ull; },
         [](const Data::IRow& r) { return r.getDword(id(u"dw64Big")) == 0; }},
        {"byte", [](Data::IRow& r) { r.setByte(id(u"btKind"), 200); },
         [](const Data::IRow& r) { return r.getByte(id(u"btKind")) == 200; },
         [](const Data::IRow& r) { return !r.getBool(id(u"btKind")); }},
        {"bool", [](Data::IRow& r) { r.setBool(id(u"bFlag"), true); },
         [](const Data::IRow& r) { return r.getBool(id(u"bFlag")); },
         [](const Data::IRow& r) { return r.getByte(id(u"bFlag")) == 0; }},
        {"string", [](Data::IRow& r) { r.setString(id(u"strName"), u"\u4E2D\u6587 and a tail past the short buffer"); },
         [](const Data::IRow& r) {
             return r.getString(id(u"strName")) == u"\u4E2D\u6587 and a tail past the short buffer";
         },
         [](const Data::IRow& r) { return r.getBlob(id(u"strName")).empty(); }},
        {"blob", [](Data::IRow& r) { r.setBlob(id(u"blobData"), "\0a\0b", 4); },
         [](const Data::IRow& r) { return r.getBlob(id(u"blobData")) == std::string("\0a\0b", 4); },
         [](const Data::IRow& r) { return r.getString(id(u"blobData")).empty(); }},
    };
    // Incremented before use, so the cases get keys 101, 102 and so on. With a row of its own, no
    // case can pass on a value left by another.
    uint32_t key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writer->lock();
        auto row = writer->addRow(RowKey{++key});
        c.write(*row);
        // Read before the unlock: a writer row sees its own writes at once.
        EXPECT_TRUE(c.readsBack(*row)) << "through the writer row";
        EXPECT_TRUE(c.otherTypeIsEmpty(*row));
        writer->unlock();
        auto snapshot = table->getRow(RowKey{key});
        EXPECT_TRUE(c.readsBack(*snapshot)) << "through a snapshot";
        EXPECT_TRUE(c.otherTypeIsEmpty(*snapshot));
    }
}

TEST_F(Tables, WritesThatDoNothing) {
    writer->lock();
    auto row = writer->addRow(RowKey{1});
    // A value other than 0 to start from, so that a stray write would show whether it changed the
    // column or cleared it.
    row->setDword(id(u"dwGen"), 3);
    // Another type, a column the table lacks, and the index column (the
    // row's key) leave the row as it was.
    row->setString(id(u"dwGen"), u"x");
    row->setDword64(id(u"dwGen"), 4);
    row->setDword(id(u"dwUid"), 4);
    row->setDword(id(u"dwId"), 2);
    writer->unlock();
    auto snapshot = table->getRow(RowKey{1});
    EXPECT_EQ(snapshot->getDword(id(u"dwGen")), 3u);
    EXPECT_EQ(snapshot->getDword(id(u"dwId")), 1u);
    // The write to the index column did not move the row to key 2 either.
    EXPECT_FALSE(table->getRow(RowKey{2}));
}

TEST_F(Tables, AWriterRowOfARemovedRowWritesNothing) {
    writer->lock();
    auto row = writer->addRow(RowKey{1});
    row->setDword(id(u"dwGen"), 1);
    writer->removeRow(RowKey{1});
    // The row object is still held, but its row is gone: the write is dropped and the read gives
    // 0, neither the old 1 nor the new 2.
    row->setDword(id(u"dwGen"), 2);
    EXPECT_EQ(row->getDword(id(u"dwGen")), 0u);
    writer->unlock();
    EXPECT_FALSE(table->getRow(RowKey{1})) << "not brought back";

    // Added again, the key's row is the new one.
    writer->lock();
    writer->addRow(RowKey{1});
    // Written through the object obtained before the removal. It reaches the new row because it
    // stands for the key, not for the record that was removed.
    row->setDword(id(u"dwGen"), 3);
    writer->unlock();
    EXPECT_EQ(table->getRow(RowKey{1})->getDword(id(u"dwGen")), 3u);
}

TEST_F(Tables, RowsHeldAcrossManyAddsKeepTheirOwnRow) {
    // Writer rows are reused once released; rows still held must not be.
    writer->lock();
    auto held = writer->addRow(RowKey{1});
    // Declared outside the loop, so each assignment releases the row before it and makes it
    // available for reuse, while held keeps its reference throughout.
    comptr<Data::IRow> row;
    for (uint32_t k = 2; k <= 50; ++k) {
        row = writer->addRow(RowKey{k});
        row->setDword(id(u"dwGen"), k);
    }
    // Written only after the 49 other adds. Had the object been reused for another key, the 1000
    // would land in that row and row 0 would lack it.
    held->setDword(id(u"dwGen"), 1000);
    writer->unlock();
    auto rows = table->getRows();
    ASSERT_EQ(rows->count(), 50u);
    EXPECT_EQ(rows->getRow(0)->getDword(id(u"dwGen")), 1000u);
    // Position i holds key i + 1, as the keys run from 1 without gaps; position 1, for example,
    // has key 2 and dwGen 2.
    for (uint32_t i = 1; i < rows->count(); ++i) EXPECT_EQ(rows->getRow(i)->getDword(id(u"dwGen")), i + 1) << i;
}

TEST_F(Tables, WriterRowsOfTwoWritersSeeEachOthersWrites) {
    auto other = table->getWriter();
    writer->lock();
    other->lock();  // the lock is recursive for this thread
    auto a = writer->addRow(RowKey{9});
    // Found through the second writer before any unlock, so the added row is visible to it at
    // once.
    auto b = other->findRow(RowKey{9});
    ASSERT_TRUE(b);
    a->setString(id(u"strName"), u"from a");
    EXPECT_EQ(b->getString(id(u"strName")), u"from a");
    b->setDword(id(u"dwGen"), 2);
    EXPECT_EQ(a->getDword(id(u"dwGen")), 2u);
    // Each lock is paired with its own unlock; being recursive, the lock is given up only at the
    // last one.
    other->unlock();
    writer->unlock();
}

// Single removals from a table large enough that its index shrinks (into a
// vector of its size once fewer than a quarter of its room is in use, twice
// on the way from 2,000 rows down to 1): after each removal every row that
// remains has its own key and values, whichever row went, the first, the
// last or one between.
TEST_F(Tables, SingleRemovalsAcrossTheIndexShrinksKeepEveryOtherRowWhole) {
    constexpr uint32_t kRows = 2000;
    // Widens the decimal digits one by one, which is enough because they are ASCII. Key 70 gives
    // "row 70", so a name betrays the row it came from.
    const auto nameOf = [](uint32_t key) {
        std::u16string s = u"row ";
        for (char c : std::to_string(key)) s.push_back(static_cast<char16_t>(c));
        return s;
    };
    {
        writer->lock();
        for (uint32_t k = 1; k <= kRows; ++k) {
            const std::u16string name = nameOf(k * 10);
            // The text is a named local and not a temporary, so its characters live until writeRow
            // has returned.
            const Data::CellValue values[] = {Data::CellValue::dword(id(u"dwGen"), k * 7),
                                              Data::CellValue::string(id(u"strName"), name)};
            writer->writeRow(RowKey{k * 10}, values, 2);
        }
        writer->unlock();
    }
    // The order of removal: the last row, the first, then a fixed shuffle.
    std::vector<uint32_t> order;
    for (uint32_t k = 1; k <= kRows; ++k) order.push_back(k * 10);
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same order in
    // every run, so a failure can be repeated. The partner index 1 + (seed >> 8) % i lies from 1
    // to i, within the part not yet settled.
    uint32_t seed = 2024;
    for (std::size_t i = order.size() - 1; i > 2; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(order[i], order[1 + (seed >> 8) % i]);
    }
    std::swap(order[0], order.back());
    // Sorted ascending like the table's rows, so the loop below can walk both in step with one
    // counter.
    std::set<uint32_t> left(order.begin(), order.end());
    std::size_t checked = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        writer->removeRow(RowKey{order[i]});
        left.erase(order[i]);
        // Every row after each removal once fewer than 600 are left (both
        // shrinks: below 512 and below 128 rows), every 97th before.
        if (left.size() >= 600 && i % 97 != 0) continue;
        SCOPED_TRACE("after removing " + std::to_string(i + 1) + " rows, the last " + std::to_string(order[i]));
        auto rows = table->getRows();
        ASSERT_EQ(rows->count(), left.size());
        uint32_t at = 0;
        for (uint32_t key : left) {
            auto row = rows->getRow(at++);
            ASSERT_TRUE(row);
            ASSERT_EQ(row->getDword(id(u"dwId")), key);
            // The inverse of the fill: key 70 was written with k = 7, so dwGen is 70 / 10 * 7 =
            // 49.
            ASSERT_EQ(row->getDword(id(u"dwGen")), key / 10 * 7);
            ASSERT_EQ(row->getString(id(u"strName")), nameOf(key));
            // Looked up by key as well as by position, since a row in its place could still be
            // missed by the search.
            ASSERT_TRUE(table->getRow(RowKey{key})) << key;
        }
        ASSERT_FALSE(table->getRow(RowKey{order[i]})) << order[i];
        ++checked;
    }
    // Guards the schedule itself. Of the first 1,400 removals 15 are checked (i = 0, 97, up to
    // 1358), then each of the last 600, which makes 615.
    EXPECT_GT(checked, 600u);
    EXPECT_EQ(table->getRows()->count(), 0u);
}
