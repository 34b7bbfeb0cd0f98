// A reader thread against the module. The reference host runs its real-time
// loop, on which the module logs in, syncs every list, adds, changes and
// removes entries, hears a resync and logs out, over and over; meanwhile a
// reader thread reads every table and field set of the account, as a user
// interface does, subscribing to each while it reads it. (It opens the
// tables itself; the field sets it is handed by the loop after each login,
// since opening a field set that logout has just removed would make it
// again.)
//
// Under ThreadSanitizer (the tsan preset) a data race anywhere ends the run.
// In every build the test checks what the reader saw: every read of a table
// shows a state that the table was in between two write scopes (the writer
// records each one, on its own thread, the moment the scope ends), every
// read of a field set's column a value the column had between two batches,
// and the reads of each container follow the order of those states. A
// subscriber's callback never runs once its unsubscribe has returned (each
// subscription has a flag, set once its unsubscribe has returned, in a deque
// that outlives them all; a callback that finds its flag set is late). Each
// login lasts until the reader has read its whole store at least once, so
// that the reader reads whatever the scheduling.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RobustnessSupport.h"
#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoIds.h"
#include "protocomm/ProtoA2U.h"
#include "logininfo/emulator.h"
#include "sim/SimHost.h"
#include "sim/Transcript.h"
#include "sim/ValueParser.h"

namespace {

const char16_t* const kContainers[] = {
    u"tblLoginUInfo",     u"tblLoginSList",  u"tblLoginGuild",          u"tblLoginQList", u"tblLoginLeaveList",
    u"tblLoginApplyList", u"tblLoginIpList", u"tblLoginInsideSessList", u"tblSpIpList",   u"tblOptSpIpInfo"};

// A state of a container: the text of a table's rows as one element, or the
// text of each column of a field set, one element a column (a reader reads
// the columns of a field set one at a time, each on its own).
using State = std::vector<std::string>;

State tableState(Data::ITable& t, const std::vector<NameId>& columns) {
    return {robust::rowSetText(*t.getRows(), columns)};
}

State fieldSetState(Data::IFieldSet& s, const std::vector<NameId>& columns) {
    State out;
    for (NameId c : columns) out.push_back(robust::fieldSetText(s, {c}));
    return out;
}

// What a container reads as when it is empty: a table, or a field set.
State emptyTable() { return {std::string()}; }
State emptyFieldSet(const std::vector<NameId>& columns) {
    State out;
    for (NameId c : columns) out.push_back(std::to_string(c) + "=0/0/0/0//;");
    return out;
}

// The states each container went through, as the writer left them.
class CommitLog {
public:
    void record(NameId container, State state) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states[container].push_back(std::move(state));
    }
    std::map<NameId, std::vector<State>> states() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }

private:
    std::mutex m_mutex;
    std::map<NameId, std::vector<State>> m_states;
};

// Subscribes `log` to `db`: each notice records the state that its scope
// or batch left.
Data::SubscriptionId follow(const comptr<Data::IDatabase>& db, CommitLog& log) {
    Data::IDatabase* d = db.get();
    return d->subscribe([d, &log](const Data::ChangeNotice& n) {
        using K = Data::ChangeNotice::Kind;
        const std::vector<NameId> columns = d->columns(n.container);
        switch (n.kind) {
            case K::TableScope:
                if (comptr<Data::ITable> t = d->openTable(n.container))
                    log.record(n.container, tableState(*t, columns));
                break;
            case K::FieldSetBatch: {
                // A batch that wrote nothing leaves the state as it was.
                const std::vector<NameId> sets = d->fieldSets();
                if (n.changed == 0 || std::find(sets.begin(), sets.end(), n.container) == sets.end()) break;
                if (comptr<Data::IFieldSet> s = d->openFieldSet(n.container)) {
                    log.record(n.container, fieldSetState(*s, columns));
                }
                break;
            }
            case K::ContainerCreated:
            case K::ContainerRemoved:
                // A container that comes or goes is empty.
                log.record(n.container, emptyTable());
                log.record(n.container, emptyFieldSet(columns));
                break;
        }
    });
}

// The field sets of the session, handed to the reader by the loop: opening
// a field set makes it when it is missing, so the reader does not open them
// itself (it could make one again just after logout removed it). Each
// login's sets come with the login's number, from 1.
class SessionSets {
public:
    using Sets = std::map<NameId, comptr<Data::IFieldSet>>;
    void publish(uint64_t login, Sets sets) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_login = login;
        m_sets = std::move(sets);
    }
    std::pair<uint64_t, Sets> get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_login, m_sets};
    }

private:
    std::mutex m_mutex;
    uint64_t m_login = 0;
    Sets m_sets;
};

class Reader {
public:
    Reader(uint32_t uid, SessionSets& sets) : m_uid(uid), m_sets(sets) {
        for (const char16_t* name : kContainers) m_names.push_back(insert_name_id(name));
    }

    void run() {
        while (!stop.load(std::memory_order_acquire)) {
            // The sets first: a database found after them is the one of
            // their login, or of a later one.
            const auto [login, sets] = m_sets.get();
            comptr<Data::IDatabase> db = Data::queryDatabase(m_uid);
            if (!db) {
                std::this_thread::yield();
                continue;
            }
            ++rounds;
            std::atomic<bool>& dbClosed = m_closed.emplace_back(false);
            const Data::SubscriptionId dbSub =
                db->subscribe([this, &dbClosed](const Data::ChangeNotice&) { touch(dbClosed); });
            for (NameId name : m_names) {
                // The columns are asked for once the container is in hand:
                // before the login has loaded the template there are none.
                if (comptr<Data::ITable> t = db->openTable(name)) {
                    const std::vector<NameId> columns = db->columns(name);
                    std::atomic<bool>& closed = m_closed.emplace_back(false);
                    const Data::SubscriptionId sub =
                        t->subscribe([this, &closed](const Data::ChangeNotice&) { touch(closed); });
                    State state = tableState(*t, columns);
                    // A single row read on its own agrees with some state too:
                    // it is there, with its own key, or it is not.
                    if (comptr<Data::IRowSet> rows = t->getRows(); rows->count() > 0) {
                        const uint32_t key = rows->getRow(0)->getDword(t->indexColumn());
                        if (comptr<Data::IRow> one = t->getRow(Data::RowKey{key, 1})) {
                            if (one->getDword(t->indexColumn()) != key) ++wrongRows;
                        }
                    }
                    t->unsubscribe(sub);
                    // From here on a user interface may free what the
                    // callback uses.
                    closed.store(true, std::memory_order_release);
                    observed[name].push_back(std::move(state));
                } else {
                    auto found = sets.find(name);
                    if (found == sets.end()) continue;
                    const comptr<Data::IFieldSet>& s = found->second;
                    const std::vector<NameId> columns = db->columns(name);
                    std::atomic<bool>& closed = m_closed.emplace_back(false);
                    const Data::SubscriptionId sub =
                        s->subscribe([this, &closed](const Data::ChangeNotice&) { touch(closed); });
                    State state = fieldSetState(*s, columns);
                    s->unsubscribe(sub);
                    closed.store(true, std::memory_order_release);
                    observed[name].push_back(std::move(state));
                }
            }
            db->unsubscribe(dbSub);
            dbClosed.store(true, std::memory_order_release);
            // The database was that of this login or a later one; either
            // way this login's store has been read whole.
            if (login > readLogin.load(std::memory_order_relaxed)) readLogin.store(login, std::memory_order_release);
        }
    }

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> notices{0};
    std::atomic<uint64_t> lateCalls{0};
    // The latest login whose store the reader has read whole.
    std::atomic<uint64_t> readLogin{0};
    uint64_t rounds = 0;
    uint64_t wrongRows = 0;
    std::map<NameId, std::vector<State>> observed;

private:
    // Looks at its flag as it begins and as it ends: a call that began
    // after its unsubscribe returned, or was still running then, shows.
    void touch(const std::atomic<bool>& closed) {
        bool late = closed.load(std::memory_order_acquire);
        notices.fetch_add(1, std::memory_order_relaxed);
        late = late || closed.load(std::memory_order_acquire);
        if (late) lateCalls.fetch_add(1, std::memory_order_relaxed);
    }

    uint32_t m_uid;
    SessionSets& m_sets;
    std::vector<NameId> m_names;
    // Elements stay where they are as more are added, and outlive every
    // subscription.
    std::deque<std::atomic<bool>> m_closed;
};

// Whether every element of the states read follows the same element of the
// states written, in their order: for a table the whole of each read, for a
// field set each column on its own.
bool followsInOrder(const std::vector<State>& seen, const std::vector<State>& states, std::string& why) {
    std::size_t width = 0;
    for (const State& st : states) width = std::max(width, st.size());
    for (const State& st : seen) width = std::max(width, st.size());
    for (std::size_t e = 0; e < width; ++e) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (e >= seen[i].size()) continue;
            while (at < states.size() && (e >= states[at].size() || states[at][e] != seen[i][e])) ++at;
            if (at == states.size()) {
                why = "read " + std::to_string(i) + " of " + std::to_string(seen.size()) + ", element " +
                      std::to_string(e) + ", matches no state at or after the one before it:\n" + seen[i][e];
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST(StoreUnderReaders, AReaderThreadSeesWholeWriteScopesInOrder) {
    std::ostringstream text;
    linfo::emulator::Emulator emulator;
    Transcript transcript(text, Transcript::Options{false, false, false});
    SimHost host(transcript, emulator, LINFO_MODULE_PATH);
    host.load();
    const uint32_t uid = emulator.uid();
    CommitLog commits;
    comptr<Data::IDatabase> current;
    Data::SubscriptionId currentSub = 0;

    host.loop().startRealTime();
    SessionSets sessionSets;
    Reader reader(uid, sessionSets);
    std::thread readerThread([&] { reader.run(); });

    auto request = [&](uint32_t id, const char* fields) { host.request(id, ValueParser::parse(fields)); };
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        // The database is made here, on the loop, before the module's login
        // uses it, so that the log follows it from its first write.
        host.loop().call([&] {
            if (current) current->unsubscribe(currentSub);
            current = Data::createDatabase(uid);
            ASSERT_TRUE(current);
            currentSub = follow(current, commits);
        });
        host.loginState(linfo::kLoginStateLoggedIn);
        host.loop().call([&] {
            std::map<NameId, comptr<Data::IFieldSet>> sets;
            for (NameId name : current->fieldSets()) sets[name] = current->openFieldSet(name);
            sessionSets.publish(static_cast<uint64_t>(round) + 1, std::move(sets));
        });
        for (int burst = 0; burst < 4; ++burst) {
            request(linfo::req::kAddFavor, "{sid=50002, value=1}");
            request(linfo::req::kChangeSidRemarkName, "{first=0, sid=50002, remark=\"Friday concerts\"}");
            request(linfo::req::kAddQList, "{sid=50004, tid=2}");
            request(linfo::req::kApplyList, "{}");
            request(linfo::req::kSyncLeaveList, "{}");
            request(linfo::req::kRemoveFavor, "{sid=50002}");
            request(linfo::req::kRemoveQList, "{sid=50004, tid=2}");
            host.push("resync", {});
            request(linfo::req::kSyncUInfo, "{uid=1001}");
        }
        host.loop().call([] {});
        // The session lasts until the reader has read it whole, bounded
        // only against a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (reader.readLogin.load(std::memory_order_acquire) < static_cast<uint64_t>(round) + 1 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(reader.readLogin.load(std::memory_order_acquire), static_cast<uint64_t>(round) + 1)
            << "the reader never read the store of login " << round + 1;
        host.loginState(linfo::kLoginStateSessionOver);
    }
    host.loop().call([&] {
        if (current) current->unsubscribe(currentSub);
        current = nullptr;
    });

    // Let the reader finish a last look at the empty store, then stop it.
    reader.stop.store(true, std::memory_order_release);
    readerThread.join();
    host.loop().stopRealTime();

    EXPECT_GE(reader.rounds, static_cast<uint64_t>(kRounds));
    EXPECT_EQ(reader.lateCalls.load(), 0u) << "a callback ran after its unsubscribe returned";
    EXPECT_EQ(reader.wrongRows, 0u);
    const auto states = commits.states();
    std::size_t reads = 0;
    for (const auto& [name, seen] : reader.observed) {
        SCOPED_TRACE(ProtoA2U::app2net(name_of_id(name)));
        reads += seen.size();
        auto it = states.find(name);
        ASSERT_NE(it, states.end()) << "read a container the writer never wrote";
        std::string why;
        EXPECT_TRUE(followsInOrder(seen, it->second, why)) << why;
    }
    EXPECT_GT(reads, 0u);
    const auto slist = states.find(insert_name_id(u"tblLoginSList"));
    ASSERT_NE(slist, states.end());
    EXPECT_GT(slist->second.size(), static_cast<std::size_t>(kRounds * 4)) << "the writer hardly wrote";
}
