// Subscribers are the user interface's code: one that throws must not reach
// the writer (nor terminate it from the destructor that ends its scope), and
// every other subscriber still hears the notice.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FmbaseTestSupport.h"
#include "fmbase/Log.h"
#include "fmbase/data/FieldSetBatch.h"
#include "fmbase/data/WriteLock.h"

using Data::ChangeNotice;
using Data::RowKey;
using fmtest::id;
using fmtest::notice;
using fmtest::tableScope;
using Kind = Data::ChangeNotice::Kind;

namespace {

// Not derived from std::exception, so a handler for that class alone would let it through.
struct NotStandard {};

// Collects the log lines written while it lives.
class LogCapture {
public:
    // The level and the sink in force before are kept for the destructor to put back. The new sink
    // holds a pointer to this object, which must therefore stay where it is while the sink is set.
    LogCapture() : m_level(GetLogLevel()) {
        SetLogLevel(1);
        m_previous = SetLogSink([this](const LogRecord& r) { records.push_back(r); });
    }
    ~LogCapture() {
        // The sink goes back first, so no line can reach records once they are being destroyed.
        SetLogSink(m_previous);
        SetLogLevel(m_level);
    }
    std::vector<LogRecord> records;

private:
    int m_level;
    LogSink m_previous;
};

// Narrows unit by unit, which is right for ASCII only; the log lines expected here hold nothing
// else.
std::string utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

class SubscriberFaults : public fmtest::DatabaseTest {};

// Runs each way of causing a notice with each kind of exception, two times per pair, and compares
// the notices heard and the lines logged.
TEST_F(SubscriberFaults, AThrowingSubscriberIsLoggedTheOthersHearTheNoticeAndTheWriterGoesOn) {
    const NameId tbl = id(u"tblFriend");
    const NameId grp = id(u"tblGroup");
    const NameId fs = id(u"fsUser");
    const NameId gen = id(u"dwGen");
    const NameId uid = id(u"dwUid");
    const NameId nick = id(u"strNick");
    auto table = friends();
    auto set = db->openFieldSet(fs);
    ASSERT_TRUE(set);
    // A database's line names it by number, known only at run time. It also ends with the
    // container the notice was about, which a table's or field set's own line has no need of.
    const std::string dbText = "[fmbase] subscriber of database " + std::to_string(dbId) + " threw ";

    using Subscribe = std::function<Data::SubscriptionId(Data::ChangeCallback)>;
    using Unsubscribe = std::function<void(Data::SubscriptionId)>;
    // These wrappers give table, field set and database one signature, so a single loop can drive
    // all three.
    const Subscribe onTable = [&](Data::ChangeCallback c) { return table->subscribe(std::move(c)); };
    const Unsubscribe offTable = [&](Data::SubscriptionId s) { table->unsubscribe(s); };
    const Subscribe onSet = [&](Data::ChangeCallback c) { return set->subscribe(std::move(c)); };
    const Unsubscribe offSet = [&](Data::SubscriptionId s) { set->unsubscribe(s); };
    const Subscribe onDb = [&](Data::ChangeCallback c) { return db->subscribe(std::move(c)); };
    const Unsubscribe offDb = [&](Data::SubscriptionId s) { db->unsubscribe(s); };

    // Never reset, so each act gets a fresh number for its keys and values. A case takes eight
    // rounds: four throwers, twice each.
    uint32_t round = 0;
    uint32_t lastUid = 0;
    struct Where {
        const char* label;
        Subscribe subscribe;
        Unsubscribe unsubscribe;
        std::function<void()> act;
        std::vector<ChangeNotice> expected;
        // The log line up to the exception's kind, and after it.
        std::string before;
        std::string after;
    } wheres[] = {
        {"table, a write scope ended by Data::WriteLock's destructor",
         onTable,
         offTable,
         [&] {
             Data::WriteLock lock(table->getWriter());
             // The key is new in each round, so the scope counts one row added; setting a column
             // of that row does not count as a change too. Rows 100 to 107 stay in the table and
             // are part of the count at the end.
             lock->addRow(RowKey{100 + round});
             lock->findRow(RowKey{100 + round})->setDword(gen, 1);
         },
         {tableScope(tbl, 1, 0, 0)},
         "[fmbase] subscriber of tblFriend threw ",
         ""},
        {"table, writeRow outside a scope",
         onTable,
         offTable,
         [&] {
             const Data::CellValue v[] = {Data::CellValue::dword(gen, round)};
             // Row 1 is there from the start, so this counts as changed. With no lock held, the
             // call makes a scope of its own and sends its notice before it returns.
             table->getWriter()->writeRow(RowKey{1}, v, 1);
         },
         {tableScope(tbl, 0, 1, 0)},
         "[fmbase] subscriber of tblFriend threw ",
         ""},
        {"field set, a batch ended by Data::FieldSetBatch's destructor",
         onSet,
         offSet,
         [&] {
             Data::FieldSetBatch batch(set);
             // Two fields set make one notice with a count of 2, even though the nick is the same
             // text each round.
             batch->setDword(uid, round);
             batch->setString(nick, u"n");
         },
         {notice(Kind::FieldSetBatch, fs, 2)},
         "[fmbase] subscriber of fsUser threw ",
         ""},
        {"field set, a setter outside a batch",
         onSet,
         offSet,
         [&] {
             // Remembered for the check at the end. This case is the last to set the field, in
             // rounds 24 to 31, so the value left is 1031.
             lastUid = 1000 + round;
             set->setDword(uid, lastUid);
         },
         {notice(Kind::FieldSetBatch, fs, 1)},
         "[fmbase] subscriber of fsUser threw ",
         ""},
        {"database, a table's write scope",
         onDb,
         offDb,
         [&] {
             Data::WriteLock lock(table->getWriter());
             // Removing and adding the same key within one scope do not cancel out: the notice has
             // one added and one removed. The row is there again for the next round.
             lock->removeRow(RowKey{1});
             lock->addRow(RowKey{1});
         },
         {tableScope(tbl, 1, 0, 1)},
         dbText,
         " on a notice of tblFriend"},
        {"database, a container made and removed",
         onDb,
         offDb,
         [&] {
             // Two notices for each act, so the thrower throws twice and two lines are logged.
             ASSERT_TRUE(db->createTable(grp));
             db->removeTable(grp);
         },
         {notice(Kind::ContainerCreated, grp), notice(Kind::ContainerRemoved, grp)},
         dbText,
         " on a notice of tblGroup"},
    };
    struct Thrower {
        const char* label;
        std::function<void()> raise;
        // The log names only this kind. The text of the runtime_error, which mentions a row and a
        // column, must not appear in the line.
        std::string kind;
    } throwers[] = {
        {"std::runtime_error", [] { throw std::runtime_error("row 1 strName secret"); }, "a std::exception"},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "a std::exception"},
        {"int", [] { throw 7; }, "an exception that is not a std::exception"},
        {"a class of its own", [] { throw NotStandard{}; }, "an exception that is not a std::exception"},
    };

    {
        // Adds row 1, which later cases change or replace, before anyone subscribes, so its notice
        // is not among those counted.
        Data::WriteLock lock(table->getWriter());
        lock->addRow(RowKey{1});
    }
    for (const Where& where : wheres) {
        for (const Thrower& thrower : throwers) {
            SCOPED_TRACE(std::string(where.label) + ", throwing " + thrower.label);
            fmtest::NoticeLog first;
            fmtest::NoticeLog last;
            int thrown = 0;
            const Data::SubscriptionId a = where.subscribe(first.callback());
            // Subscribed between two listeners, so that one registered before the thrower and one
            // after it are both checked.
            const Data::SubscriptionId b = where.subscribe([&](const ChangeNotice&) {
                ++thrown;
                thrower.raise();
            });
            const Data::SubscriptionId c = where.subscribe(last.callback());
            std::vector<ChangeNotice> expected;
            std::vector<std::string> lines;
            // Made anew for each pair, so the records start empty, and the former sink is back
            // when the pair is done.
            LogCapture log;
            // Twice: the writer goes on, and so do the notices.
            for (int i = 0; i < 2; ++i, ++round) {
                // Where a destructor ends the scope, an exception that got out of it would
                // normally terminate the program instead of failing this check.
                EXPECT_NO_THROW(where.act());
                for (const ChangeNotice& n : where.expected) {
                    expected.push_back(n);
                    lines.push_back(where.before + thrower.kind + where.after +
                                    "; the other subscribers are still told");
                }
            }
            fmtest::expectNotices(first.notices, expected);
            fmtest::expectNotices(last.notices, expected);
            // The thrower is still subscribed after it has thrown: it is called for the second
            // act's notices as well.
            EXPECT_EQ(thrown, static_cast<int>(expected.size()));
            // Has to stop the test on a mismatch, since the loop below indexes records by the
            // number of expected lines.
            ASSERT_EQ(log.records.size(), lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const LogRecord& r = log.records[i];
                EXPECT_EQ(r.level, 1);
                EXPECT_EQ(r.module, "fmbase");
                EXPECT_EQ(r.file, "platform\\fmbase\\Subscribers");
                EXPECT_EQ(r.line, 1);
                EXPECT_EQ(r.macro, "FMBASE_LOG");
                EXPECT_EQ(utf8(r.text), lines[i]);
            }
            where.unsubscribe(a);
            where.unsubscribe(b);
            where.unsubscribe(c);
        }
    }
    // The container is whole: a reader on this thread, and the writer's
    // last values.
    EXPECT_EQ(table->getRows()->count(), 1u + 2 * 4);
    // The faults lost no write: the field holds what its last setter call gave it.
    EXPECT_EQ(set->getDword(uid), lastUid);
}
