// A favourite-list sync through onResponse into the account database,
// beside SQLite in memory doing the same upserts and deletes in one
// transaction on an equivalent table.
//
// Two answers alternate. They share nine entries in ten; a tenth of the
// sids are only in one of them, so each sync drops a tenth of the rows as
// stale, adds as many and rewrites the rest, with new values in every row.
// The module's side starts from the packet's bytes (decode, dispatch,
// store); SQLite's from the decoded entries, and binds the texts as the
// UTF-8 they arrive in. The answers list their entries by ascending sid;
// the "Shuffled" forms send them in no particular order.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LInfoModule.h"
#include "fmbase/Log.h"
#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/ITable.h"
#include "lists/LInfoSlistMessages.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "support/BenchData.h"
#include "support/BenchHost.h"

namespace {

constexpr uint32_t kUriFavourites = 4870;

uint32_t shiftOf(uint32_t n) { return n >= 10 ? n / 10 : 1; }

void setRates(benchmark::State& state, uint32_t n) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    state.counters["ns_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The two answers a sync alternates between, sorted by sid or not.
PSyncSListRes answer(uint32_t n, bool second, bool inOrder) {
    PSyncSListRes res = second ? bench::favourites(n, shiftOf(n), 1) : bench::favourites(n, 0, 0);
    return inOrder ? res : bench::shuffled(std::move(res));
}

uint32_t rowsOf(uint32_t uid) {
    comptr<Data::IDatabase> db = Data::queryDatabase(uid);
    comptr<Data::ITable> table = db ? db->openTable(insert_name_id(u"tblLoginSList")) : nullptr;
    return table ? table->getRows()->count() : 0;
}

void moduleSync(benchmark::State& state, bool inOrder) {
    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    const auto n = static_cast<uint32_t>(state.range(0));
    bench::BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    host.loginState(5);
    sox::BytesPacket a(kUriFavourites, 200, sox::packToString(answer(n, false, inOrder)));
    sox::BytesPacket b(kUriFavourites, 200, sox::packToString(answer(n, true, inOrder)));
    module->onResponse(&a);
    bool flip = false;
    for (auto _ : state) {
        module->onResponse(flip ? &a : &b);
        flip = !flip;
    }
    if (rowsOf(bench::BenchHost::kUid) != n) state.SkipWithError("the table does not hold the list");
    setRates(state, n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.body().size()));
    host.loginState(12);
    module.reset();
    SetLogLevel(savedLevel);
}

void ModuleSync(benchmark::State& state) { moduleSync(state, true); }
void ModuleSyncShuffled(benchmark::State& state) { moduleSync(state, false); }

// ---- SQLite ------------------------------------------------------------------

class Sqlite {
public:
    Sqlite() {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
        exec("CREATE TABLE tblLoginSList ("
             " dwSid INTEGER PRIMARY KEY, dwAsid INTEGER, dwPid INTEGER, dwUsers INTEGER, strName TEXT,"
             " dwOwner INTEGER, dwType INTEGER, bLimit INTEGER, bPublic INTEGER, dwLogoIndex INTEGER,"
             " strCustLogoUrl TEXT, strRemark TEXT, dwCollectedType INTEGER)");
        m_select = prepare("SELECT dwSid FROM tblLoginSList");
        m_delete = prepare("DELETE FROM tblLoginSList WHERE dwSid = ?");
        m_upsert = prepare(
            "INSERT INTO tblLoginSList (dwSid, dwAsid, dwPid, dwUsers, strName, dwOwner, dwType, bLimit, bPublic,"
            " dwLogoIndex, strCustLogoUrl, strRemark, dwCollectedType) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"
            " ON CONFLICT(dwSid) DO UPDATE SET dwAsid = excluded.dwAsid, dwPid = excluded.dwPid,"
            " dwUsers = excluded.dwUsers, strName = excluded.strName, dwOwner = excluded.dwOwner,"
            " dwType = excluded.dwType, bLimit = excluded.bLimit, bPublic = excluded.bPublic,"
            " dwLogoIndex = excluded.dwLogoIndex, strCustLogoUrl = excluded.strCustLogoUrl,"
            " strRemark = excluded.strRemark, dwCollectedType = excluded.dwCollectedType");
        m_begin = prepare("BEGIN");
        m_commit = prepare("COMMIT");
    }
    ~Sqlite() {
        for (sqlite3_stmt* s : {m_select, m_delete, m_upsert, m_begin, m_commit}) sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    // The same work as the store's sync: the stale rows go, every entry is
    // written, all in one transaction.
    void sync(const std::vector<PSListItem>& list) {
        step(m_begin);
        std::vector<uint32_t> fresh;
        fresh.reserve(list.size());
        for (const PSListItem& e : list) fresh.push_back(e.sid);
        std::sort(fresh.begin(), fresh.end());
        std::vector<int64_t> stale;
        while (sqlite3_step(m_select) == SQLITE_ROW) {
            const auto sid = static_cast<uint32_t>(sqlite3_column_int64(m_select, 0));
            if (!std::binary_search(fresh.begin(), fresh.end(), sid)) stale.push_back(sid);
        }
        sqlite3_reset(m_select);
        for (int64_t sid : stale) {
            sqlite3_bind_int64(m_delete, 1, sid);
            step(m_delete);
        }
        for (const PSListItem& e : list) {
            sqlite3_stmt* s = m_upsert;
            sqlite3_bind_int64(s, 1, e.sid);
            sqlite3_bind_int64(s, 2, e.asid);
            sqlite3_bind_int64(s, 3, e.pid);
            sqlite3_bind_int64(s, 4, e.users);
            sqlite3_bind_text(s, 5, e.name.data(), static_cast<int>(e.name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 6, e.owner);
            sqlite3_bind_int64(s, 7, e.type);
            sqlite3_bind_int(s, 8, e.limit ? 1 : 0);
            sqlite3_bind_int(s, 9, e.isPublic ? 1 : 0);
            sqlite3_bind_int64(s, 10, e.logoIndex);
            sqlite3_bind_text(s, 11, e.custLogoUrl.data(), static_cast<int>(e.custLogoUrl.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 12, e.remark.data(), static_cast<int>(e.remark.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 13, e.collectedType);
            step(s);
        }
        step(m_commit);
    }

    int64_t rows() {
        sqlite3_stmt* s = prepare("SELECT count(*) FROM tblLoginSList");
        sqlite3_step(s);
        const int64_t n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(m_db));
        return s;
    }
    void step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
};

void sqliteSync(benchmark::State& state, bool inOrder) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const PSyncSListRes a = answer(n, false, inOrder);
    const PSyncSListRes b = answer(n, true, inOrder);
    Sqlite db;
    db.sync(a.list);
    bool flip = false;
    for (auto _ : state) {
        db.sync(flip ? a.list : b.list);
        flip = !flip;
    }
    if (db.rows() != n) state.SkipWithError("the table does not hold the list");
    setRates(state, n);
}

void SqliteSync(benchmark::State& state) { sqliteSync(state, true); }
void SqliteSyncShuffled(benchmark::State& state) { sqliteSync(state, false); }

BENCHMARK(ModuleSync)->Name("Store/FavouriteSync/module")->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteSync)->Name("Store/FavouriteSync/sqlite")->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// The same with the entries in no particular order (reported, no goal).
BENCHMARK(ModuleSyncShuffled)->Name("Store/FavouriteSyncShuffled/module")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteSyncShuffled)->Name("Store/FavouriteSyncShuffled/sqlite")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
