// The whole-row write and the one-pass drop of a table writer: each does
// what the row operations and setters it stands for would do, in one lock
// scope.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FmbaseTestSupport.h"
#include "fmbase/data/ITableWriter.h"

using Data::CellValue;
using Data::RowKey;
using fmtest::id;

// Holds one table and one writer for the whole test. A scope is opened by hand with lock and must
// be closed by as many calls of unlock, as nothing here does it on destruction.
class RowWrites : public fmtest::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        table = friends();
        ASSERT_TRUE(table);
        writer = table->getWriter();
        ASSERT_TRUE(writer);
    }

    // The keys in the order the snapshot gives the rows, not sorted here, so a comparison with a
    // list checks the order as well.
    std::vector<uint32_t> keys() {
        std::vector<uint32_t> out;
        auto rows = table->getRows();
        for (uint32_t i = 0; i < rows->count(); ++i) out.push_back(rows->getRow(i)->getDword(id(u"dwId")));
        return out;
    }

    // One scope per call, hence one notice per call, unless the test already holds the lock: then
    // the row joins the outer scope and its notice.
    void write(uint32_t key, const std::vector<CellValue>& values) {
        writer->lock();
        writer->writeRow(RowKey{key}, values.data(), values.size());
        writer->unlock();
    }

    comptr<Data::ITable> table;
    comptr<Data::ITableWriter> writer;
};

TEST_F(RowWrites, WriteRowAddsTheRowAndStoresEveryTypeAsItsSetterWould) {
    const std::u16string name = u"\u9891\u9053 1";
    // The zero in the middle would cut the blob short if its length were taken from the bytes
    // instead of the size passed.
    const char blob[] = {'\x01', '\x00', '\x02'};
    write(7, {CellValue::string(id(u"strName"), name), CellValue::dword(id(u"dwGen"), 0xFFFFFFFFu),
              CellValue::boolean(id(u"bFlag"), true), CellValue::byte(id(u"btKind"), 200),
              CellValue::dword64(id(u"dw64Big"), 0x0102030405060708ull),
              CellValue::blob(id(u"blobData"), blob, sizeof blob)});
    auto row = table->getRow(RowKey{7});
    ASSERT_TRUE(row);
    // The key column was not among the values; it is filled from the RowKey.
    EXPECT_EQ(row->getDword(id(u"dwId")), 7u);
    EXPECT_EQ(row->getString(id(u"strName")), name);
    EXPECT_EQ(row->getDword(id(u"dwGen")), 0xFFFFFFFFu);
    EXPECT_TRUE(row->getBool(id(u"bFlag")));
    EXPECT_EQ(row->getByte(id(u"btKind")), 200u);
    EXPECT_EQ(row->getDword64(id(u"dw64Big")), 0x0102030405060708ull);
    EXPECT_EQ(row->getBlob(id(u"blobData")), std::string(blob, sizeof blob));
}

TEST_F(RowWrites, ColumnsNotWrittenKeepTheirValues) {
    write(1, {CellValue::string(id(u"strName"), u"first"), CellValue::dword(id(u"dwGen"), 10)});
    // Only dwGen is given, so strName must survive the write.
    write(1, {CellValue::dword(id(u"dwGen"), 11)});
    auto row = table->getRow(RowKey{1});
    EXPECT_EQ(row->getString(id(u"strName")), u"first");
    EXPECT_EQ(row->getDword(id(u"dwGen")), 11u);
    // The same text again, then a different one, then an empty one.
    write(1, {CellValue::string(id(u"strName"), u"first")});
    EXPECT_EQ(table->getRow(RowKey{1})->getString(id(u"strName")), u"first");
    write(1, {CellValue::string(id(u"strName"), u"second, longer than the first")});
    EXPECT_EQ(table->getRow(RowKey{1})->getString(id(u"strName")), u"second, longer than the first");
    write(1, {CellValue::string(id(u"strName"), u"")});
    EXPECT_EQ(table->getRow(RowKey{1})->getString(id(u"strName")), u"");
}

TEST_F(RowWrites, UnknownColumnsWrongTypesAndTheIndexAreSkipped) {
    // The usable value, dwGen 4, comes after three that are skipped: a bad cell is passed over and
    // does not end the row. The last cell claims 3 bytes but has a null pointer.
    write(3, {CellValue::dword(id(u"dwNoSuchColumn"), 5), CellValue::string(id(u"dwGen"), u"text"),
              CellValue::dword(id(u"dwId"), 99), CellValue::dword(id(u"dwGen"), 4),
              CellValue::blob(id(u"blobData"), nullptr, 3)});
    // The 99 given for the index column did not move the row, nor make a second one.
    EXPECT_EQ(keys(), (std::vector<uint32_t>{3}));
    auto row = table->getRow(RowKey{3});
    EXPECT_EQ(row->getDword(id(u"dwId")), 3u);
    EXPECT_EQ(row->getDword(id(u"dwGen")), 4u);
    // The blob with the null pointer leaves the column empty.
    EXPECT_EQ(row->getBlob(id(u"blobData")), "");
    // Columns in another order on the next row are found all the same.
    write(4, {CellValue::dword(id(u"dwGen"), 8), CellValue::string(id(u"strName"), u"four")});
    EXPECT_EQ(table->getRow(RowKey{4})->getString(id(u"strName")), u"four");
    EXPECT_EQ(table->getRow(RowKey{4})->getDword(id(u"dwGen")), 8u);
}

TEST_F(RowWrites, CountsEachRowOnceAsAddedOrChanged) {
    write(1, {CellValue::dword(id(u"dwGen"), 1)});
    fmtest::NoticeLog log;
    auto sub = table->subscribe(log.callback());
    writer->lock();
    const CellValue two[] = {CellValue::dword(id(u"dwGen"), 2), CellValue::boolean(id(u"bFlag"), true)};
    // Row 1 was there before the scope, so its writes make one change between them. Rows 2 and 5
    // are new, which gives 2 added, 1 changed and 0 removed.
    writer->writeRow(RowKey{1}, two, 2);
    writer->writeRow(RowKey{1}, two, 2);
    writer->writeRow(RowKey{2}, two, 2);
    // With a count of 0 no value is read, yet the row is still added.
    writer->writeRow(RowKey{5}, two, 0);
    const CellValue unknown[] = {CellValue::dword(id(u"dwNoSuchColumn"), 1)};
    writer->writeRow(RowKey{1}, unknown, 1);
    writer->unlock();
    table->unsubscribe(sub);
    const NameId t = id(u"tblFriend");
    fmtest::expectNotices(log.notices, {fmtest::tableScope(t, 2, 1, 0)});
}

TEST_F(RowWrites, ASnapshotKeepsTheVersionItSaw) {
    write(1, {CellValue::string(id(u"strName"), u"before"), CellValue::dword(id(u"dwGen"), 1)});
    // Taken between the two writes. The second one must give the table a new version of the row
    // and leave this one's text and number alone.
    auto snapshot = table->getRows();
    write(1, {CellValue::string(id(u"strName"), u"after"), CellValue::dword(id(u"dwGen"), 2)});
    EXPECT_EQ(snapshot->getRow(0)->getString(id(u"strName")), u"before");
    EXPECT_EQ(snapshot->getRow(0)->getDword(id(u"dwGen")), 1u);
    EXPECT_EQ(table->getRow(RowKey{1})->getString(id(u"strName")), u"after");
}

TEST_F(RowWrites, RowsWrittenInAnyOrderEndInKeyOrder) {
    // The order puts keys before, between and after those present, with a run of neighbours (30,
    // 31, 32). Each row's dwGen equals its key, so values that ended up under the wrong key would
    // show.
    for (uint32_t k : {50u, 10u, 40u, 20u, 30u, 31u, 32u, 5u, 60u, 59u}) write(k, {CellValue::dword(id(u"dwGen"), k)});
    EXPECT_EQ(keys(), (std::vector<uint32_t>{5, 10, 20, 30, 31, 32, 40, 50, 59, 60}));
    for (uint32_t k : keys()) EXPECT_EQ(table->getRow(RowKey{k})->getDword(id(u"dwGen")), k);
}

TEST_F(RowWrites, RemoveRowsNotInKeepsExactlyTheListedRows) {
    for (uint32_t k = 1; k <= 8; ++k) write(k, {CellValue::dword(id(u"dwGen"), k)});
    fmtest::NoticeLog log;
    auto sub = table->subscribe(log.callback());
    // Unsorted, repeated, and naming rows that are not there.
    const uint32_t keep[] = {7, 2, 2, 100, 5, 0};
    writer->lock();
    // Of the rows 1 to 8, 2, 5 and 7 stay and five go. The keys 100 and 0 match no row and do not
    // create one.
    writer->removeRowsNotIn(keep, std::size(keep));
    writer->unlock();
    EXPECT_EQ(keys(), (std::vector<uint32_t>{2, 5, 7}));
    writer->lock();
    // An empty list keeps nothing, so the remaining three rows go. The pointer may be null when
    // the count is 0.
    writer->removeRowsNotIn(nullptr, 0);
    writer->unlock();
    table->unsubscribe(sub);
    EXPECT_TRUE(keys().empty());
    const NameId t = id(u"tblFriend");
    fmtest::expectNotices(log.notices, {fmtest::tableScope(t, 0, 0, 5), fmtest::tableScope(t, 0, 0, 3)});
    // An empty table: nothing removed, no notice.
    writer->lock();
    writer->removeRowsNotIn(keep, std::size(keep));
    writer->unlock();
    EXPECT_EQ(log.notices.size(), 2u);
}

TEST_F(RowWrites, ARowHandleFindsItsRowAgainAfterOthersAreRemoved) {
    for (uint32_t k = 1; k <= 4; ++k) write(k, {CellValue::dword(id(u"dwGen"), k)});
    writer->lock();
    // Row 3 is third when the handle is taken and first once 1, 2 and 4 are gone. The write
    // through the handle must follow the key, not the old position.
    auto row = writer->findRow(RowKey{3});
    ASSERT_TRUE(row);
    const uint32_t keep[] = {3};
    writer->removeRowsNotIn(keep, 1);
    row->setDword(id(u"dwGen"), 33);
    const CellValue gen[] = {CellValue::dword(id(u"dwGen"), 9)};
    // Adding a row after the removal, in the same scope, checks that the index still takes new
    // keys.
    writer->writeRow(RowKey{9}, gen, 1);
    writer->unlock();
    EXPECT_EQ(keys(), (std::vector<uint32_t>{3, 9}));
    EXPECT_EQ(table->getRow(RowKey{3})->getDword(id(u"dwGen")), 33u);
}

TEST_F(RowWrites, NestedScopesOnTheOwningThreadNotifyOnceAtTheEnd) {
    fmtest::NoticeLog log;
    auto sub = table->subscribe(log.callback());
    writer->lock();
    // Locking again on the owning thread does not block; it deepens the scope. Each write below
    // opens and closes a third level.
    writer->lock();
    write(1, {CellValue::dword(id(u"dwGen"), 1)});
    writer->unlock();
    // One level is still held, so closing the inner one must not send anything yet.
    EXPECT_TRUE(log.notices.empty());
    write(2, {CellValue::dword(id(u"dwGen"), 2)});
    EXPECT_TRUE(log.notices.empty());
    writer->unlock();
    table->unsubscribe(sub);
    // Both rows come in one notice, although one was written in the inner scope and the other
    // after it had closed.
    fmtest::expectNotices(log.notices, {fmtest::tableScope(id(u"tblFriend"), 2, 0, 0)});
}

TEST_F(RowWrites, ManyRowsComeAndGoAndTheTableLeavesItsDatabase) {
    // Enough rows for several blocks of the table's node memory, emptied,
    // filled again, and then the table removed while a snapshot holds rows.
    for (int round = 0; round < 2; ++round) {
        writer->lock();
        // The keys are 0, 3, 6 up to 14997, given in ascending order. The value shifts by one in
        // the second round.
        for (uint32_t k = 0; k < 5000; ++k) {
            const CellValue v[] = {CellValue::dword(id(u"dwGen"), k + static_cast<uint32_t>(round))};
            writer->writeRow(RowKey{k * 3}, v, 1);
        }
        writer->unlock();
        EXPECT_EQ(table->getRows()->count(), 5000u);
        writer->lock();
        writer->removeRowsNotIn(nullptr, 0);
        writer->unlock();
        EXPECT_EQ(table->getRows()->count(), 0u);
    }
    write(1, {CellValue::string(id(u"strName"), u"kept by the snapshot")});
    auto snapshot = table->getRows();
    // The test keeps its references to the table and the writer, but the database lets the table
    // go. The snapshot must own what its rows need, or the reads below would touch freed memory.
    db->removeTable(id(u"tblFriend"));
    ASSERT_EQ(snapshot->count(), 1u);
    EXPECT_EQ(snapshot->getRow(0)->getString(id(u"strName")), u"kept by the snapshot");
}
