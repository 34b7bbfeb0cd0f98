// Every allocation of an operation made to fail in turn (replaced_new::FailNth):
// the operation ends in std::bad_alloc, holds no lock (a reader on another
// thread gets through), leaves its container whole and its notice counting
// exactly what changed, and the next successful write still notifies. The
// asan preset's LeakSanitizer checks that nothing leaks on the way.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fmbase/FmbaseTestSupport.h"
#include "fmbase/data/FieldSetBatch.h"
#include "fmbase/data/WriteLock.h"
#include "replaced_new/ReplacedNew.h"

using Data::ChangeNotice;
using Data::RowKey;
using fmtest::id;
using fmtest::notice;
using fmtest::tableScope;
using Kind = Data::ChangeNotice::Kind;

namespace {

enum class Outcome { Completed, BadAlloc, Other };

struct Attempt {
    Outcome outcome = Outcome::Completed;
    bool failed = false;  // an allocation was made to fail
};

// `op` with the n-th allocation of this thread failing.
template <class Op>
Attempt armed(long n, Op&& op) {
    Attempt r;
    const replaced_new::FailNth failing(static_cast<uint64_t>(n));
    try {
        op();
    } catch (const std::bad_alloc&) {
        r.outcome = Outcome::BadAlloc;
    } catch (...) {
        r.outcome = Outcome::Other;
    }
    r.failed = failing.failed();
    return r;
}

// Failing runs end in std::bad_alloc, the one run that fails nothing
// completes.
void expectOutcome(const Attempt& r) { EXPECT_EQ(r.outcome, r.failed ? Outcome::BadAlloc : Outcome::Completed); }

// `attempt(n)` for n = 1, 2, ... until a run fails no allocation; returns
// the number of allocations the operation made.
long sweep(const std::function<bool(long)>& attempt) {
    for (long n = 1; n < 10000; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        if (!attempt(n)) {
            ::testing::Test::RecordProperty("allocations", static_cast<int>(n - 1));
            return n - 1;
        }
        if (::testing::Test::HasFatalFailure()) return n;
    }
    ADD_FAILURE() << "the operation never got through";
    return 0;
}

// Runs `read` on another thread and waits for it. It takes the container's
// lock: were the lock left held by this thread, it would wait forever, and
// the deadline, which only such a hang reaches, ends the process.
void onAnotherThread(const std::function<void()>& read) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread reader([&] {
        read();
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "a reader on another thread waited 60 s: a lock was left held\n");
        std::_Exit(1);
    }
    reader.join();
}

// A table's rows as readers see them; checks on the way that the table is
// well formed (ascending keys, each row found by its key, equal to it).
struct RowState {
    std::u16string name;
    uint32_t gen = 0;
    std::string blob;
    bool operator==(const RowState& o) const { return name == o.name && gen == o.gen && blob == o.blob; }
};
using TableState = std::map<uint32_t, RowState>;

RowState rowState(const Data::IRow& r) {
    return RowState{r.getString(id(u"strName")), r.getDword(id(u"dwGen")), r.getBlob(id(u"blobData"))};
}

// `current`: the rows are the table's rows now, each found by its key.
TableState stateOf(Data::ITable& table, const comptr<Data::IRowSet>& rows, bool current) {
    TableState state;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < rows->count(); ++i) {
        comptr<Data::IRow> r = rows->getRow(i);
        const uint32_t key = r->getDword(id(u"dwId"));
        EXPECT_TRUE(i == 0 || key > previous) << "keys out of order at " << i;
        previous = key;
        if (current) {
            comptr<Data::IRow> found = table.getRow(RowKey{key});
            EXPECT_TRUE(found && rowState(*found) == rowState(*r)) << "row " << key << " not found as it is";
        }
        state[key] = rowState(*r);
    }
    return state;
}

TableState stateOf(Data::ITable& table) { return stateOf(table, table.getRows(), true); }

// The notice of a write scope that turned `before` into `after`, or none
// when nothing changed.
std::vector<ChangeNotice> noticesFor(NameId table, const TableState& before, const TableState& after) {
    uint32_t added = 0, changed = 0, removed = 0;
    for (const auto& [key, row] : after) {
        auto it = before.find(key);
        if (it == before.end()) {
            ++added;
        } else if (!(it->second == row)) {
            ++changed;
        }
    }
    for (const auto& entry : before) removed += after.count(entry.first) == 0 ? 1u : 0u;
    if (added + changed + removed == 0) return {};
    return {tableScope(table, added, changed, removed)};
}

// A notice log whose callback does not allocate while it has room.
struct Recorder : fmtest::NoticeLog {
    Recorder() { notices.reserve(256); }
};

}  // namespace

class AllocFailure : public fmtest::DatabaseTest {
protected:
    // tblFriend made again with rows 1..count, each with a name and a blob
    // too long to be kept inside their string objects.
    comptr<Data::ITable> freshTable(uint32_t count) {
        db->removeTable(id(u"tblFriend"));
        auto table = friends();
        Data::WriteLock lock(table->getWriter());
        for (uint32_t k = 1; k <= count; ++k) {
            const std::u16string text(40, static_cast<char16_t>(u'a' + k % 26));
            const std::string bytes(48, static_cast<char>('A' + k % 26));
            const Data::CellValue values[] = {
                Data::CellValue::string(id(u"strName"), text),
                Data::CellValue::dword(id(u"dwGen"), k),
                Data::CellValue::blob(id(u"blobData"), bytes.data(), static_cast<uint32_t>(bytes.size())),
            };
            lock->writeRow(RowKey{k}, values, 3);
        }
        return table;
    }

    // After a failure: the next write scope on this thread notifies.
    void expectTheNextWriteNotifies(Data::ITable& table, Recorder& log) {
        log.notices.clear();
        table.getWriter()->addRow(RowKey{5000});
        fmtest::expectNotices(log.notices, {tableScope(table.name(), 1, 0, 0)});
    }

    // The table's rows and a snapshot's, as a reader on another thread sees
    // them after the attempt.
    struct Seen {
        TableState table;
        TableState snapshot;
    };
    static Seen seenAfter(Data::ITable& table, const comptr<Data::IRowSet>& snapshot) {
        Seen seen;
        onAnotherThread([&] {
            seen.table = stateOf(table);
            seen.snapshot = stateOf(table, snapshot, false);
        });
        return seen;
    }

    // The end of an attempt on a table: the notices tell what the attempt
    // did to it, the next write notifies, and the subscription goes.
    void expectNoticesThenRecovery(Data::ITable& table, Recorder& log, Data::SubscriptionId sub,
                                   const TableState& before, const TableState& after) {
        fmtest::expectNotices(log.notices, noticesFor(tbl, before, after));
        expectTheNextWriteNotifies(table, log);
        table.unsubscribe(sub);
    }

    const NameId tbl = id(u"tblFriend");
    const NameId name = id(u"strName");
    const NameId gen = id(u"dwGen");
    const NameId blob = id(u"blobData");
};

TEST_F(AllocFailure, AFieldSetBatchOfSeveralColumns) {
    const NameId fs = id(u"fsUser");
    auto set = db->openFieldSet(fs);
    ASSERT_TRUE(set);
    Recorder log;
    const Data::SubscriptionId sub = set->subscribe(log.callback());
    const std::u16string oldNick(40, u'o'), newNick(90, u'n');
    const std::string oldTicket(50, 'o'), newTicket(120, 'n');
    // The columns the batch writes, in order, with their old and new values
    // as the reader tells them.
    const auto read = [&](const Data::IFieldSet& s) {
        return std::vector<std::string>{
            std::to_string(s.getDword(id(u"dwUid"))),       std::string(s.getString(id(u"strNick")).size(), 's'),
            std::to_string(s.getByte(id(u"btLevel"))),      s.getBlob(id(u"blobTicket")),
            std::to_string(s.getDword64(id(u"dw64Stamp"))),
        };
    };
    const std::vector<std::string> before{"1", std::string(40, 's'), "0", oldTicket, "10"};
    const std::vector<std::string> after{"2", std::string(90, 's'), "3", newTicket, "20"};

    const long allocations = sweep([&](long n) {
        {
            Data::FieldSetBatch batch(set);
            batch->setDword(id(u"dwUid"), 1);
            batch->setString(id(u"strNick"), oldNick);
            batch->setByte(id(u"btLevel"), 0);
            batch->setBlob(id(u"blobTicket"), oldTicket.data(), static_cast<uint32_t>(oldTicket.size()));
            batch->setDword64(id(u"dw64Stamp"), 10);
        }
        log.notices.clear();
        const Attempt r = armed(n, [&] {
            Data::FieldSetBatch batch(set);
            batch->setDword(id(u"dwUid"), 2);
            batch->setString(id(u"strNick"), newNick);
            batch->setByte(id(u"btLevel"), 3);
            batch->setBlob(id(u"blobTicket"), newTicket.data(), static_cast<uint32_t>(newTicket.size()));
            batch->setDword64(id(u"dw64Stamp"), 20);
        });
        expectOutcome(r);
        std::vector<std::string> seen;
        onAnotherThread([&] { seen = read(*set); });
        // The columns written before the failure hold their new values, the
        // others their old ones: none is lost or half written.
        uint32_t written = 0;
        while (written < seen.size() && seen[written] == after[written]) ++written;
        for (std::size_t i = written; i < seen.size(); ++i) EXPECT_EQ(seen[i], before[i]) << "column " << i;
        if (!r.failed) {
            EXPECT_EQ(written, 5u);
        }
        fmtest::expectNotices(log.notices, {notice(Kind::FieldSetBatch, fs, written)});
        log.notices.clear();
        set->setBool(id(u"bOnline"), n % 2 == 1);
        fmtest::expectNotices(log.notices, {notice(Kind::FieldSetBatch, fs, 1)});
        return r.failed;
    });
    EXPECT_GE(allocations, 2);
    set->unsubscribe(sub);
}

TEST_F(AllocFailure, ATableWriteScopeAddingChangingAndRemovingRows) {
    const std::u16string longName(90, u'z');
    const std::string longBlob(200, 'z');
    long allocations = sweep([&](long n) {
        auto table = freshTable(20);
        // A snapshot holds every row, so that each write copies its row.
        comptr<Data::IRowSet> snapshot = table->getRows();
        const TableState before = stateOf(*table, snapshot, true);
        Recorder log;
        const Data::SubscriptionId sub = table->subscribe(log.callback());
        comptr<Data::ITableWriter> writer = table->getWriter();
        const Attempt r = armed(n, [&] {
            Data::WriteLock lock(writer);
            lock->addRow(RowKey{100})->setString(name, longName);
            lock->findRow(RowKey{5})->setString(name, longName);
            lock->findRow(RowKey{6})->setDword(gen, 99);
            lock->removeRow(RowKey{7});
            lock->addRow(RowKey{101})->setBlob(blob, longBlob.data(), static_cast<uint32_t>(longBlob.size()));
            lock->findRow(RowKey{8})->setBlob(blob, longBlob.data(), static_cast<uint32_t>(longBlob.size()));
        });
        expectOutcome(r);
        const Seen seen = seenAfter(*table, snapshot);
        EXPECT_EQ(seen.snapshot, before) << "the snapshot changed";
        if (!r.failed) {
            fmtest::expectNotices(noticesFor(tbl, before, seen.table), {tableScope(tbl, 2, 3, 1)});
        }
        expectNoticesThenRecovery(*table, log, sub, before, seen.table);
        return r.failed;
    });
    EXPECT_GE(allocations, 8);
}

TEST_F(AllocFailure, WriteRowOnARowASnapshotHoldsAndOnANewRow) {
    const std::u16string longName(90, u'z');
    const std::string longBlob(200, 'z');
    const Data::CellValue values[] = {
        Data::CellValue::dword(gen, 77),
        Data::CellValue::string(name, longName),
        Data::CellValue::blob(blob, longBlob.data(), static_cast<uint32_t>(longBlob.size())),
    };
    long allocations = sweep([&](long n) {
        auto table = freshTable(10);
        comptr<Data::IRowSet> snapshot = table->getRows();
        const TableState before = stateOf(*table, snapshot, true);
        Recorder log;
        const Data::SubscriptionId sub = table->subscribe(log.callback());
        comptr<Data::ITableWriter> writer = table->getWriter();
        const Attempt r = armed(n, [&] {
            // Each writeRow is a scope of its own; the state between them
            // is read after the run.
            writer->writeRow(RowKey{5}, values, 3);
            writer->writeRow(RowKey{300}, values, 3);
        });
        expectOutcome(r);
        const Seen seen = seenAfter(*table, snapshot);
        const TableState& after = seen.table;
        EXPECT_EQ(seen.snapshot, before);
        // The values are written in order: those before the failure are in.
        const RowState& five = after.at(5);
        const RowState& old = before.at(5);
        const bool genIn = five.gen == 77, nameIn = five.name == longName, blobIn = five.blob == longBlob;
        EXPECT_TRUE(genIn || (!nameIn && !blobIn));
        EXPECT_TRUE(nameIn || !blobIn);
        EXPECT_TRUE(genIn || five.gen == old.gen);
        EXPECT_TRUE(nameIn || five.name == old.name);
        EXPECT_TRUE(blobIn || five.blob == old.blob);
        std::vector<ChangeNotice> expected;
        if (!(five == old)) expected.push_back(tableScope(tbl, 0, 1, 0));
        if (after.count(300) != 0) expected.push_back(tableScope(tbl, 1, 0, 0));
        if (!r.failed) {
            EXPECT_EQ(expected.size(), 2u);
        }
        fmtest::expectNotices(log.notices, expected);
        expectTheNextWriteNotifies(*table, log);
        table->unsubscribe(sub);
        return r.failed;
    });
    // Row 5's copy and its two longer values, and row 300 (made with room
    // for its values).
    EXPECT_GE(allocations, 4);
}

TEST_F(AllocFailure, RemoveRowsNotInUnsortedKeys) {
    const uint32_t keep[] = {2999, 5, 17};
    long allocations = sweep([&](long n) {
        auto table = freshTable(3000);
        const TableState before = stateOf(*table);
        Recorder log;
        const Data::SubscriptionId sub = table->subscribe(log.callback());
        comptr<Data::ITableWriter> writer = table->getWriter();
        const Attempt r = armed(n, [&] { writer->removeRowsNotIn(keep, 3); });
        expectOutcome(r);
        TableState after;
        onAnotherThread([&] { after = stateOf(*table); });
        EXPECT_EQ(after.size(), r.failed ? 3000u : 3u);
        expectNoticesThenRecovery(*table, log, sub, before, after);
        return r.failed;
    });
    EXPECT_GE(allocations, 1);
}

TEST_F(AllocFailure, SubscribeAndUnsubscribe) {
    auto table = friends();
    auto set = db->openFieldSet(id(u"fsUser"));
    const NameId fs = id(u"fsUser");
    long allocations = sweep([&](long n) {
        Recorder gone, a, b, c, d;
        const Data::SubscriptionId old = table->subscribe(gone.callback());
        Data::SubscriptionId ids[4] = {};
        int steps = 0;
        const Attempt r = armed(n, [&] {
            ids[0] = table->subscribe(a.callback());
            ++steps;
            ids[1] = set->subscribe(b.callback());
            ++steps;
            ids[2] = db->subscribe(c.callback());
            ++steps;
            table->unsubscribe(old);  // never throws, and holds when out of memory
            ++steps;
            ids[3] = table->subscribe(d.callback());
            ++steps;
        });
        // unsubscribe swallows a failure of its own: the run then completes.
        EXPECT_NE(r.outcome, Outcome::Other);
        if (r.outcome == Outcome::Completed) {
            EXPECT_EQ(steps, 5);
        }
        onAnotherThread([&] {
            table->getRows();
            set->getDword(id(u"dwUid"));
        });
        table->getWriter()->addRow(RowKey{static_cast<uint32_t>(n)});
        set->setDword(id(u"dwUid"), static_cast<uint32_t>(n));
        const ChangeNotice rowAdded = tableScope(tbl, 1, 0, 0);
        const ChangeNotice batch = notice(Kind::FieldSetBatch, fs, 1);
        using List = std::vector<ChangeNotice>;
        fmtest::expectNotices(a.notices, ids[0] ? List{rowAdded} : List{});
        fmtest::expectNotices(b.notices, ids[1] ? List{batch} : List{});
        fmtest::expectNotices(c.notices, ids[2] ? List{rowAdded, batch} : List{});
        fmtest::expectNotices(d.notices, ids[3] ? List{rowAdded} : List{});
        fmtest::expectNotices(gone.notices, steps >= 4 ? List{} : List{rowAdded});
        table->unsubscribe(old);
        table->unsubscribe(ids[0]);
        set->unsubscribe(ids[1]);
        db->unsubscribe(ids[2]);
        table->unsubscribe(ids[3]);
        return r.failed;
    });
    EXPECT_GE(allocations, 6);
}

TEST(AllocFailureDatabase, ADatabasesLifeFromCreationToDrop) {
    const uint32_t dbId = fmtest::nextDatabaseId();
    long allocations = sweep([&](long n) {
        const Attempt r = armed(n, [&] {
            comptr<Data::IDatabase> db = Data::createDatabase(dbId);
            if (!db) throw std::logic_error("the database is registered already");
            if (db->loadDataTemplate(fmtest::kTemplate, std::strlen(fmtest::kTemplate)) == 0) {
                throw std::logic_error("the template was refused");
            }
            comptr<Data::ITable> table = db->createTable(id(u"tblFriend"));
            comptr<Data::IFieldSet> set = db->openFieldSet(id(u"fsUser"));
            if (!table || !set) throw std::logic_error("a container is missing");
            table->getWriter()->addRow(RowKey{1});
            set->setDword(id(u"dwUid"), 1);
            db->removeTable(id(u"tblFriend"));
            Data::dropDatabase(dbId);
        });
        // Dropping swallows a failure of its own (a container that finds no
        // memory to move its values out of its lock frees them under it):
        // the run then completes, and the database is gone.
        EXPECT_NE(r.outcome, Outcome::Other);
        if (r.outcome == Outcome::Completed) {
            EXPECT_FALSE(Data::queryDatabase(dbId));
        }
        // The registry and the database are not left locked.
        onAnotherThread([&] {
            if (comptr<Data::IDatabase> db = Data::queryDatabase(dbId)) {
                db->tables();
                db->fieldSets();
            }
        });
        Data::dropDatabase(dbId);
        EXPECT_FALSE(Data::queryDatabase(dbId));
        return r.failed;
    });
    EXPECT_GE(allocations, 10);
}

namespace {

// Rows for writeRows whose values are made before the run, so that the
// source itself allocates nothing.
class PreparedRows final : public Data::IRowSource {
public:
    PreparedRows(std::vector<uint32_t> keys, const std::u16string& name)
        : m_keys(std::move(keys)), m_name(name), m_values(m_keys.size()) {
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            m_values[i][0] = Data::CellValue::dword(id(u"dwGen"), m_keys[i] + 1000);
            m_values[i][1] = Data::CellValue::string(id(u"strName"), m_name);
        }
    }
    std::size_t rowCount() const override { return m_keys.size(); }
    uint32_t rowKey(std::size_t i) const override { return m_keys[i]; }
    std::size_t rowValues(std::size_t i, const Data::CellValue** values) override {
        *values = m_values[i].data();
        return 2;
    }

private:
    std::vector<uint32_t> m_keys;
    std::u16string m_name;
    std::vector<std::array<Data::CellValue, 2>> m_values;
};

}  // namespace

TEST_F(AllocFailure, WriteRowsMergingNewRowsAmongRowsASnapshotHolds) {
    const std::u16string longName(90, u'w');
    // Rows 2, 4, ..., 20; the merge adds 1, 5, 11 and 25 among them and
    // rewrites 2, 8 and 20.
    PreparedRows rows({1, 2, 5, 8, 11, 20, 25}, longName);
    long allocations = sweep([&](long n) {
        auto table = freshTable(20);
        const uint32_t evens[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
        table->getWriter()->removeRowsNotIn(evens, std::size(evens));
        comptr<Data::IRowSet> snapshot = table->getRows();
        const TableState before = stateOf(*table, snapshot, true);
        Recorder log;
        const Data::SubscriptionId sub = table->subscribe(log.callback());
        comptr<Data::ITableWriter> writer = table->getWriter();
        const Attempt r = armed(n, [&] {
            Data::WriteLock lock(writer);
            lock->writeRows(rows);
        });
        expectOutcome(r);
        const Seen seen = seenAfter(*table, snapshot);
        const TableState& after = seen.table;
        EXPECT_EQ(seen.snapshot, before) << "the snapshot changed";
        // No old row is lost, and each row holds for each column its old
        // value (empty for a new row) or the one written; the values are
        // written in order, so a new name comes with a new generation.
        for (const auto& [key, row] : before) EXPECT_EQ(after.count(key), 1u) << "row " << key << " lost";
        for (const auto& [key, row] : after) {
            SCOPED_TRACE("row " + std::to_string(key));
            const auto it = before.find(key);
            const RowState old = it != before.end() ? it->second : RowState{};
            const bool genIn = row.gen == key + 1000, nameIn = row.name == longName;
            EXPECT_TRUE(genIn || row.gen == old.gen);
            EXPECT_TRUE(nameIn || row.name == old.name);
            EXPECT_TRUE(genIn || !nameIn);
            EXPECT_EQ(row.blob, old.blob);
        }
        if (!r.failed) {
            fmtest::expectNotices(noticesFor(tbl, before, after), {tableScope(tbl, 4, 3, 0)});
        }
        expectNoticesThenRecovery(*table, log, sub, before, after);
        return r.failed;
    });
    // The index's room, and the block the copies and the new rows are cut
    // from (the snapshot holds the rows), among them.
    EXPECT_GE(allocations, 3);
}
