// A favourite-list sync through onResponse into the account database,
// beside SQLite in memory doing the same work on an equivalent table.
//
// Two answers alternate. They share nine entries in ten; a tenth of the
// sids are only in one of them, so each sync drops a tenth of the rows as
// stale, adds as many and rewrites the rest, with new values in every row.
// Both sides start from the packet's bytes: the module's through onResponse
// (decode, dispatch, store), SQLite's decoding them with the module's
// decoder and binding the texts as the UTF-8 they arrive in. The answers
// list their entries by ascending sid; the "Shuffled" forms send them in no
// particular order.
//
// SQLite runs as a user after speed would run it: opened without mutexes
// (SQLITE_OPEN_NOMUTEX), journal_mode=OFF, synchronous=OFF, every statement
// prepared once, one transaction per sync, in two strategies: "upsert"
// deletes the stale rows and upserts every entry; "replace" deletes every
// row and inserts the list again.
//
// FavouriteSyncReader/...: the same sync while a user interface holds the
// table's rows (getRows(), as a list view keeps them) across it, "held",
// against the very same steps without one, "none": the reader takes its
// rows before each sync and lets go of them after it, outside the timed
// part, so that both time the sync alone; "held_whole" times the reader's
// taking and letting go too.
//
// FavouriteSync/plain_vector: the peer at its best, as a competent
// programmer without index or snapshots would keep the list: one vector of
// rows of the same numbers and UTF-16 texts, reserved and kept from sync to
// sync (its strings keep their room), filled by a zero-copy walk of the same
// bytes with the module's own UTF-8 to UTF-16 conversion.
//
// Memory/...: the heap a table of n favourites holds, per row: the module's
// store as malloc sees it (mallinfo2, so with malloc's own overhead), SQLite
// as sqlite3_memory_used counts it (its page cache included).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frame/LInfoModule.h"
#include "fmbase/Log.h"
#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/ITable.h"
#include "protocol/LInfoSlistMessages.h"
#include "protocomm/ProtoA2U.h"
#include "sox/BytesPacket.h"
#include "sox/Coding.h"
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

// The packed bytes of those answers, made once for each size and order
// (repetitions run the setup again; a million entries take a while to make).
const std::string& answerBytes(uint32_t n, bool second, bool inOrder) {
    static std::map<std::tuple<uint32_t, bool, bool>, std::string> made;
    auto key = std::make_tuple(n, second, inOrder);
    auto it = made.find(key);
    if (it == made.end()) it = made.emplace(key, sox::packToString(answer(n, second, inOrder))).first;
    return it->second;
}

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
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
    sox::BytesPacket a(kUriFavourites, 200, answerBytes(n, false, inOrder));
    sox::BytesPacket b(kUriFavourites, 200, answerBytes(n, true, inOrder));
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

// ---- a reader holding the rows across the sync -----------------------------

enum class Reader { None, Held, HeldWhole };

void moduleSyncWithReader(benchmark::State& state, Reader reader) {
    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    const auto n = static_cast<uint32_t>(state.range(0));
    bench::BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    host.loginState(5);
    sox::BytesPacket a(kUriFavourites, 200, answerBytes(n, false, true));
    sox::BytesPacket b(kUriFavourites, 200, answerBytes(n, true, true));
    module->onResponse(&a);
    comptr<Data::IDatabase> db = Data::queryDatabase(bench::BenchHost::kUid);
    comptr<Data::ITable> table = db ? db->openTable(insert_name_id(u"tblLoginSList")) : nullptr;
    if (!table) {
        state.SkipWithError("no favourite table");
        return;
    }
    bool flip = false;
    comptr<Data::IRowSet> held;
    // Two syncs first, as the loop makes them, so that the loop times the
    // state a user interface meets sync after sync.
    for (int warm = 0; warm < 2; ++warm) {
        if (reader != Reader::None) held = table->getRows();
        module->onResponse(flip ? &a : &b);
        flip = !flip;
        held = nullptr;
    }
    for (auto _ : state) {
        if (reader != Reader::HeldWhole) state.PauseTiming();
        if (reader != Reader::None) held = table->getRows();
        if (reader != Reader::HeldWhole) state.ResumeTiming();
        module->onResponse(flip ? &a : &b);
        flip = !flip;
        if (reader != Reader::HeldWhole) state.PauseTiming();
        held = nullptr;
        if (reader != Reader::HeldWhole) state.ResumeTiming();
    }
    if (table->getRows()->count() != n) state.SkipWithError("the table does not hold the list");
    setRates(state, n);
    table = nullptr;
    db = nullptr;
    host.loginState(12);
    module.reset();
    SetLogLevel(savedLevel);
}

void ReaderNone(benchmark::State& state) { moduleSyncWithReader(state, Reader::None); }
void ReaderHeld(benchmark::State& state) { moduleSyncWithReader(state, Reader::Held); }
void ReaderHeldWhole(benchmark::State& state) { moduleSyncWithReader(state, Reader::HeldWhole); }

// ---- the plain-vector peer -------------------------------------------------

// A favourite as the peer keeps it: the same numbers, the texts in UTF-16.
struct PlainRow {
    uint32_t sid = 0, asid = 0, pid = 0, users = 0;
    std::u16string name;
    uint32_t owner = 0, type = 0;
    bool limit = false, isPublic = false;
    uint32_t logoIndex = 0;
    std::u16string custLogoUrl, remark;
    uint32_t collectedType = 0;
};

// The answer's bytes walked in place, every read checked against the end.
class PlainWalk {
public:
    explicit PlainWalk(const std::string& bytes)
        : m_p(reinterpret_cast<const unsigned char*>(bytes.data())), m_end(m_p + bytes.size()) {}
    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    bool has(std::size_t n) const { return n <= remaining(); }
    uint32_t u32() {
        const uint32_t v = sox::coding::decodeFixed32(m_p);
        m_p += 4;
        return v;
    }
    uint16_t u16() {
        const uint16_t v = sox::coding::decodeFixed16(m_p);
        m_p += 2;
        return v;
    }
    uint8_t u8() { return *m_p++; }
    std::string_view bytes(std::size_t n) {
        std::string_view v(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        return v;
    }

    // One entry into `e`, its texts converted into the strings it holds.
    bool row(PlainRow& e) {
        if (!has(18)) return false;
        e.sid = u32();
        e.asid = u32();
        e.pid = u32();
        e.users = u32();
        std::size_t n = u16();
        if (!has(n + 13)) return false;
        ProtoA2U::net2app(bytes(n), e.name);
        e.owner = u32();
        e.type = u8();
        e.limit = u8() != 0;
        e.isPublic = u8() != 0;
        e.logoIndex = u32();
        n = u16();
        if (!has(n + 2)) return false;
        ProtoA2U::net2app(bytes(n), e.custLogoUrl);
        n = u16();
        if (!has(n + 4)) return false;
        ProtoA2U::net2app(bytes(n), e.remark);
        e.collectedType = u32();
        return true;
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

// The whole list into `rows`, which keeps its room and its strings'.
bool plainSync(const std::string& bytes, std::vector<PlainRow>& rows) {
    PlainWalk w(bytes);
    if (!w.has(4)) return false;
    const uint32_t n = w.u32();
    if (n > w.remaining() / PSListItem::minWireSize()) return false;
    rows.resize(n);
    for (PlainRow& e : rows) {
        if (!w.row(e)) return false;
    }
    return w.has(4);
}

void PlainVectorSync(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const std::string& a = answerBytes(n, false, true);
    const std::string& b = answerBytes(n, true, true);
    std::vector<PlainRow> rows;
    rows.reserve(n);
    if (!plainSync(a, rows)) state.SkipWithError("walk failed");
    bool flip = false;
    for (auto _ : state) {
        if (!plainSync(flip ? a : b, rows)) state.SkipWithError("walk failed");
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
        flip = !flip;
    }
    if (rows.size() != n) state.SkipWithError("the vector does not hold the list");
    setRates(state, n);
}

// ---- SQLite ------------------------------------------------------------------

class Sqlite {
public:
    Sqlite() {
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error("sqlite3_open_v2");
        }
        exec("PRAGMA journal_mode=OFF");
        exec("PRAGMA synchronous=OFF");
        exec(
            "CREATE TABLE tblLoginSList ("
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
        m_deleteAll = prepare("DELETE FROM tblLoginSList");
        m_insert = prepare(
            "INSERT INTO tblLoginSList (dwSid, dwAsid, dwPid, dwUsers, strName, dwOwner, dwType, bLimit, bPublic,"
            " dwLogoIndex, strCustLogoUrl, strRemark, dwCollectedType) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        m_begin = prepare("BEGIN");
        m_commit = prepare("COMMIT");
    }
    ~Sqlite() {
        for (sqlite3_stmt* s : {m_select, m_delete, m_upsert, m_deleteAll, m_insert, m_begin, m_commit}) {
            sqlite3_finalize(s);
        }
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
        for (const PSListItem& e : list) write(m_upsert, e);
        step(m_commit);
    }

    // The other way: every row deleted, the list inserted again, in one
    // transaction.
    void replace(const std::vector<PSListItem>& list) {
        step(m_begin);
        step(m_deleteAll);
        for (const PSListItem& e : list) write(m_insert, e);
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
    void write(sqlite3_stmt* s, const PSListItem& e) {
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
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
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
    sqlite3_stmt* m_deleteAll = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
};

enum class Strategy { Upsert, Replace };

void sqliteSync(benchmark::State& state, bool inOrder, Strategy strategy) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const std::string& a = answerBytes(n, false, inOrder);
    const std::string& b = answerBytes(n, true, inOrder);
    Sqlite db;
    auto syncFrom = [&](const std::string& bytes) {
        // The same decode as the module's side pays, into a message made
        // for the packet.
        PSyncSListRes res;
        sox::unpackFromString(res, bytes);
        if (strategy == Strategy::Upsert)
            db.sync(res.list);
        else
            db.replace(res.list);
    };
    syncFrom(a);
    bool flip = false;
    for (auto _ : state) {
        syncFrom(flip ? a : b);
        flip = !flip;
    }
    if (db.rows() != n) state.SkipWithError("the table does not hold the list");
    setRates(state, n);
}

void SqliteSync(benchmark::State& state) { sqliteSync(state, true, Strategy::Upsert); }
void SqliteReplace(benchmark::State& state) { sqliteSync(state, true, Strategy::Replace); }
void SqliteSyncShuffled(benchmark::State& state) { sqliteSync(state, false, Strategy::Upsert); }
void SqliteReplaceShuffled(benchmark::State& state) { sqliteSync(state, false, Strategy::Replace); }

// ---- memory per row --------------------------------------------------------------

void ModuleMemory(benchmark::State& state) {
    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    const auto n = static_cast<uint32_t>(state.range(0));
    double perRow = 0;
    for (auto _ : state) {
        bench::BenchHost host;
        auto module = std::make_unique<LInfoModule>(&host);
        host.loginState(5);
        sox::BytesPacket a(kUriFavourites, 200, answerBytes(n, false, true));
        malloc_trim(0);
        const std::size_t before = heapInUse();
        module->onResponse(&a);
        const std::size_t after = heapInUse();
        if (rowsOf(bench::BenchHost::kUid) != n) state.SkipWithError("the table does not hold the list");
        perRow = (static_cast<double>(after) - static_cast<double>(before)) / n;
        host.loginState(12);
        module.reset();
    }
    state.counters["bytes_per_row"] = perRow;
    SetLogLevel(savedLevel);
}

// The same after syncs with a reader holding every row: the rows are then
// copies cut from blocks. "kept_bytes_per_row" is measured when the reader
// has let go of the last copy (its blocks kept for the next), and
// "bytes_per_row" after a sync without a reader (which frees them).
void ModuleMemoryAfterReader(benchmark::State& state) {
    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    const auto n = static_cast<uint32_t>(state.range(0));
    double perRow = 0;
    double keptPerRow = 0;
    for (auto _ : state) {
        bench::BenchHost host;
        auto module = std::make_unique<LInfoModule>(&host);
        host.loginState(5);
        sox::BytesPacket a(kUriFavourites, 200, answerBytes(n, false, true));
        sox::BytesPacket b(kUriFavourites, 200, answerBytes(n, true, true));
        comptr<Data::IDatabase> db = Data::queryDatabase(bench::BenchHost::kUid);
        comptr<Data::ITable> table = db ? db->openTable(insert_name_id(u"tblLoginSList")) : nullptr;
        if (!table) {
            state.SkipWithError("no favourite table");
            break;
        }
        malloc_trim(0);
        const std::size_t before = heapInUse();
        module->onResponse(&a);
        for (sox::BytesPacket* p : {&b, &a}) {
            comptr<Data::IRowSet> held = table->getRows();
            module->onResponse(p);
        }
        keptPerRow = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / n;
        module->onResponse(&b);
        perRow = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / n;
        if (rowsOf(bench::BenchHost::kUid) != n) state.SkipWithError("the table does not hold the list");
        table = nullptr;
        db = nullptr;
        host.loginState(12);
        module.reset();
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["kept_bytes_per_row"] = keptPerRow;
    SetLogLevel(savedLevel);
}

void SqliteMemory(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    double perRow = 0;
    for (auto _ : state) {
        PSyncSListRes res;
        sox::unpackFromString(res, answerBytes(n, false, true));
        Sqlite db;
        const auto before = sqlite3_memory_used();
        db.sync(res.list);
        const auto after = sqlite3_memory_used();
        if (db.rows() != n) state.SkipWithError("the table does not hold the list");
        perRow = static_cast<double>(after - before) / n;
    }
    state.counters["bytes_per_row"] = perRow;
}

// The million-entry runs take seconds each: fewer repetitions.
constexpr int kMillionRepetitions = 3;

BENCHMARK(ModuleSync)
    ->Name("Store/FavouriteSync/module")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteSync)
    ->Name("Store/FavouriteSync/sqlite_upsert")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteReplace)
    ->Name("Store/FavouriteSync/sqlite_replace")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ModuleSync)
    ->Name("Store/FavouriteSync/module")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
BENCHMARK(SqliteSync)
    ->Name("Store/FavouriteSync/sqlite_upsert")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
BENCHMARK(SqliteReplace)
    ->Name("Store/FavouriteSync/sqlite_replace")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
// The same with the entries in no particular order.
BENCHMARK(ModuleSyncShuffled)
    ->Name("Store/FavouriteSyncShuffled/module")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteSyncShuffled)
    ->Name("Store/FavouriteSyncShuffled/sqlite_upsert")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteReplaceShuffled)
    ->Name("Store/FavouriteSyncShuffled/sqlite_replace")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ModuleSyncShuffled)
    ->Name("Store/FavouriteSyncShuffled/module")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
BENCHMARK(PlainVectorSync)
    ->Name("Store/FavouriteSync/plain_vector")
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainVectorSync)
    ->Name("Store/FavouriteSync/plain_vector")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
// A reader holding every row across the sync, and the same steps without.
BENCHMARK(ReaderNone)->Name("Store/FavouriteSyncReader/none")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReaderHeld)->Name("Store/FavouriteSyncReader/held")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReaderHeldWhole)->Name("Store/FavouriteSyncReader/held_whole")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReaderNone)
    ->Name("Store/FavouriteSyncReader/none")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
BENCHMARK(ReaderHeld)
    ->Name("Store/FavouriteSyncReader/held")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
BENCHMARK(ReaderHeldWhole)
    ->Name("Store/FavouriteSyncReader/held_whole")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kMillionRepetitions);
BENCHMARK(ModuleMemory)
    ->Name("Store/Memory/module")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ModuleMemoryAfterReader)
    ->Name("Store/Memory/module_after_reader")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteMemory)
    ->Name("Store/Memory/sqlite")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
