/*
 * Checks which change notices tables, field sets and the database send, what they count and on
 * which thread they arrive. A test subscribes a callback, acts through a table writer or a field
 * set, and compares the collected notices with an expected list. Changes gather between lock and
 * unlock, or beginUpdate and endUpdate, and are reported when the outermost pair closes; a change
 * made outside such a pair is reported at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "FmbaseTestSupport.h"

using Data::ChangeNotice;
using Data::RowKey;
using fmtest::id;
using fmtest::notice;
using fmtest::tableScope;
using Kind = Data::ChangeNotice::Kind;

class Notifications : public fmtest::DatabaseTest {};

TEST_F(Notifications, OneTableNoticePerOutermostScopeThatChangedRows) {
    const NameId t = id(u"tblFriend");
    const NameId gen = id(u"dwGen");
    const NameId name = id(u"strName");
    using Writer = Data::ITableWriter;
    // The three numbers given to tableScope are the rows added, changed and removed within one
    // scope.
    struct Case {
        const char* label;
        std::function<void(Writer&)> act;
        std::vector<ChangeNotice> expected;
    } cases[] = {
        {"lock and unlock with no change",
         [](Writer& w) {
             w.lock();
             w.unlock();
         },
         {}},
        {"finding, re-adding an existing row and removing an absent one change nothing",
         [](Writer& w) {
             // Rows 1 to 3 are there before each case acts, so row 1 exists and row 99 does not.
             w.lock();
             w.findRow(RowKey{1});
             w.addRow(RowKey{1});
             w.removeRow(RowKey{99});
             w.unlock();
         },
         {}},
        {"a write to no column changes nothing",
         [](Writer& w) {
             w.lock();
             // Neither write finds a column to land in: the first name is unknown, and dwGen takes
             // a dword, not a string. The row therefore does not count as changed.
             w.findRow(RowKey{1})->setDword(id(u"tplNoSuchColumn"), 1);
             w.findRow(RowKey{1})->setString(id(u"dwGen"), u"wrong type");
             w.unlock();
         },
         {}},
        {"adds, writes on existing rows counted once per row, a removal",
         [&](Writer& w) {
             w.lock();
             w.addRow(RowKey{10});
             w.addRow(RowKey{11})->setDword(gen, 1);  // written after its add: added only
             // Row 1 is written four times, three through r1 and once through a new lookup, yet
             // counts once. With row 2 that makes 2 changed, beside 2 added and 1 removed.
             auto r1 = w.findRow(RowKey{1});
             r1->setDword(gen, 5);
             r1->setString(name, u"x");
             r1->setDword(gen, 6);
             w.findRow(RowKey{2})->setDword(gen, 5);
             w.findRow(RowKey{1})->setDword(gen, 7);
             w.removeRow(RowKey{3});
             w.unlock();
         },
         {tableScope(t, 2, 2, 1)}},
        {"nested scopes notify once, at the outermost unlock",
         [&](Writer& w) {
             w.lock();
             w.lock();
             w.addRow(RowKey{20});
             w.unlock();
             // The inner unlock has sent nothing, so this change still joins the added row in a
             // single notice.
             w.findRow(RowKey{1})->setDword(gen, 1);
             w.unlock();
         },
         {tableScope(t, 1, 1, 0)}},
        {"two scopes notify twice",
         [&](Writer& w) {
             w.lock();
             w.findRow(RowKey{1})->setDword(gen, 1);
             w.unlock();
             w.lock();
             w.findRow(RowKey{1})->setDword(gen, 2);
             w.unlock();
         },
         {tableScope(t, 0, 1, 0), tableScope(t, 0, 1, 0)}},
        {"operations outside a scope are scopes of their own",
         [&](Writer& w) {
             // With no lock held, the add is reported before setDword runs. The write then counts
             // as a change of an existing row, unlike the one on row 11 above, which shares a
             // scope with its add.
             auto row = w.addRow(RowKey{30});
             row->setDword(gen, 1);
             w.removeRow(RowKey{30});
         },
         {tableScope(t, 1, 0, 0), tableScope(t, 0, 1, 0), tableScope(t, 0, 0, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case from a new table, free of rows that earlier cases added or removed.
        db->removeTable(t);
        auto table = friends();
        auto w = table->getWriter();
        w->lock();
        for (uint32_t k = 1; k <= 3; ++k) w->addRow(RowKey{k});
        w->unlock();

        // Subscribing only after the three rows are in keeps their notice out of the log.
        fmtest::NoticeLog log;
        const auto sub = table->subscribe(log.callback());
        EXPECT_NE(sub, 0u);
        c.act(*w);
        fmtest::expectNotices(log.notices, c.expected);
        // The callback writes into log, which ends with this iteration, so the subscription must
        // not outlast it.
        table->unsubscribe(sub);
    }
}

TEST_F(Notifications, OneFieldSetNoticePerBatchAndPerUnbatchedWrite) {
    const NameId fs = id(u"fsUser");
    using Set = Data::IFieldSet;
    struct Case {
        const char* label;
        std::function<void(Set&)> act;
        std::vector<ChangeNotice> expected;
    } cases[] = {
        {"an empty batch",
         [](Set& s) {
             // Unlike a table scope without changes, an empty batch does notify, with a count of
             // 0.
             s.beginUpdate();
             s.endUpdate();
         },
         {notice(Kind::FieldSetBatch, fs, 0)}},
        {"a batch of writes, counting each written column once",
         [](Set& s) {
             // dwUid is written twice and strNick once, which makes 2 columns, not 3 writes.
             s.beginUpdate();
             s.setDword(id(u"dwUid"), 1);
             s.setString(id(u"strNick"), u"n");
             s.setDword(id(u"dwUid"), 2);
             s.endUpdate();
         },
         {notice(Kind::FieldSetBatch, fs, 2)}},
        {"nested batches notify once",
         [](Set& s) {
             s.beginUpdate();
             s.beginUpdate();
             s.setBool(id(u"bOnline"), true);
             s.endUpdate();
             s.setByte(id(u"btLevel"), 1);
             s.endUpdate();
         },
         {notice(Kind::FieldSetBatch, fs, 2)}},
        {"unbatched writes are batches of their own",
         [](Set& s) {
             s.setDword(id(u"dwUid"), 1);
             s.setBlob(id(u"blobTicket"), "t", 1);
         },
         {notice(Kind::FieldSetBatch, fs, 1), notice(Kind::FieldSetBatch, fs, 1)}},
        {"a write to no column is no batch", [](Set& s) { s.setDword(id(u"tplNoSuchColumn"), 1); }, {}},
        {"endUpdate without a batch does nothing", [](Set& s) { s.endUpdate(); }, {}},
    };
    // One set serves all the cases, so each must close its batches: one left open would hold back
    // the notices of the next case.
    auto set = db->openFieldSet(fs);
    ASSERT_TRUE(set);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fmtest::NoticeLog log;
        const auto sub = set->subscribe(log.callback());
        c.act(*set);
        fmtest::expectNotices(log.notices, c.expected);
        set->unsubscribe(sub);
    }
}

TEST_F(Notifications, TheDatabaseHearsEveryContainer) {
    const NameId t = id(u"tblFriend");
    const NameId g = id(u"tblGroup");
    const NameId fs = id(u"fsUser");
    fmtest::NoticeLog log;
    const auto sub = db->subscribe(log.callback());
    EXPECT_NE(sub, 0u);

    auto table = db->createTable(t);
    db->createTable(t);  // exists: no notice
    auto set = db->openFieldSet(fs);
    db->openFieldSet(fs);
    db->createTable(g);
    table->getWriter()->addRow(RowKey{1});
    set->setDword(id(u"dwUid"), 1);
    db->removeTable(t);
    table->getWriter()->addRow(RowKey{2});  // removed from the database: it no longer hears
    db->removeTable(t);
    // Reports the removal of the containers still there, g and fs; t went earlier and is not
    // reported again.
    db->closeDatabase(0);

    fmtest::expectNotices(log.notices, {
                                           notice(Kind::ContainerCreated, t),
                                           notice(Kind::ContainerCreated, fs),
                                           notice(Kind::ContainerCreated, g),
                                           tableScope(t, 1, 0, 0),
                                           notice(Kind::FieldSetBatch, fs, 1),
                                           notice(Kind::ContainerRemoved, t),
                                           notice(Kind::ContainerRemoved, g),
                                           notice(Kind::ContainerRemoved, fs),
                                       });

    log.notices.clear();
    // The subscription outlives closeDatabase, so the new container is heard, and so is its
    // removal by dropDatabase.
    db->openFieldSet(fs);
    Data::dropDatabase(dbId);
    fmtest::expectNotices(log.notices, {notice(Kind::ContainerCreated, fs), notice(Kind::ContainerRemoved, fs)});

    db->unsubscribe(sub);
    db->unsubscribe(sub);     // twice: no error
    db->unsubscribe(123456);  // unknown: no error
    log.notices.clear();
    db->openFieldSet(fs);
    EXPECT_TRUE(log.notices.empty());
}

TEST_F(Notifications, ACallbackMayUnsubscribeItselfAndOthers) {
    auto table = friends();
    auto w = table->getWriter();
    int selfCalls = 0;
    int otherCalls = 0;
    int keptCalls = 0;
    // Both ids are declared ahead of the callbacks, which capture them by reference and read them
    // only when a row is added, after both subscribe calls have assigned them.
    Data::SubscriptionId self = 0;
    Data::SubscriptionId other = 0;
    self = table->subscribe([&](const ChangeNotice&) {
        ++selfCalls;
        table->unsubscribe(self);
        table->unsubscribe(other);  // later in the list: not called for this notice
    });
    other = table->subscribe([&](const ChangeNotice&) { ++otherCalls; });
    // Stands behind the two that are removed during the first notice, so its count of 2 shows that
    // delivery goes on past them.
    table->subscribe([&](const ChangeNotice&) { ++keptCalls; });
    EXPECT_NE(self, other);

    w->addRow(RowKey{1});
    w->addRow(RowKey{2});
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(keptCalls, 2);
}

TEST_F(Notifications, CallbacksRunOnTheWritingThreadWithTheLockReleased) {
    auto table = friends();
    auto set = db->openFieldSet(id(u"fsUser"));
    const auto writer = std::this_thread::get_id();
    int tableCalls = 0;
    int setCalls = 0;
    // Another thread must be able to read while the callback runs; the
    // wait has a bound only so that a held lock fails the test instead of
    // hanging it.
    auto readsFromAnotherThread = [](std::function<void()> read) {
        // Shared with the thread, which is detached because a join would wait for ever on a held
        // lock. After a timeout the thread may still be running, so it must not refer to anything
        // on this stack.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        std::thread([read, done] {
            read();
            done->set_value();
        }).detach();
        return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    };
    table->subscribe([&](const ChangeNotice&) {
        ++tableCalls;
        EXPECT_EQ(std::this_thread::get_id(), writer);
        // The new row can already be read when the callback runs.
        EXPECT_EQ(table->getRows()->count(), 1u);
        // The lambda copies this reference, so a reader that outlasts the wait still holds the
        // table.
        comptr<Data::ITable> t = table;
        EXPECT_TRUE(readsFromAnotherThread([t] { EXPECT_EQ(t->getRows()->count(), 1u); }));
    });
    set->subscribe([&](const ChangeNotice&) {
        ++setCalls;
        EXPECT_EQ(std::this_thread::get_id(), writer);
        comptr<Data::IFieldSet> s = set;
        EXPECT_TRUE(readsFromAnotherThread([s] { EXPECT_EQ(s->getDword(id(u"dwUid")), 8u); }));
    });
    auto w = table->getWriter();
    w->lock();
    w->addRow(RowKey{1});
    w->unlock();
    set->beginUpdate();
    set->setDword(id(u"dwUid"), 8);
    set->endUpdate();
    // Checked right after the scopes close, so the callbacks must have run inside unlock and
    // endUpdate. Without these counts, expectations in a callback that never ran would pass
    // unnoticed.
    EXPECT_EQ(tableCalls, 1);
    EXPECT_EQ(setCalls, 1);
}
