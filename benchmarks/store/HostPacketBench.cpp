// A host's whole path for a favourite-list answer of 1,000,000 entries: the
// packet built from the bytes the host received, onResponse, the packet
// freed, one answer after another, as a real host does it; beside
// onResponse on a packet built once before the loop (what the store's own
// benchmark, FavouriteSyncBench, measures). The two answers alternate as
// there: each sync drops a tenth of the rows, adds as many and rewrites the
// rest.
//
// "borrowed": the packet borrows the received bytes (sox::BorrowedPacket).
// "copied": the packet takes a copy of them (sox::BytesPacket over the
// received string), a copy of the whole 66 MB body each answer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "fmbase/Log.h"
#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/ITable.h"
#include "frame/LInfoModule.h"
#include "protocol/LInfoSlistMessages.h"
#include "sox/BorrowedPacket.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "support/BenchData.h"
#include "support/BenchHost.h"

namespace {

constexpr uint32_t kUriFavourites = 4870;
constexpr uint32_t kEntries = 1000000;

// The received bytes of the two answers, made once (a million entries take
// a while to make; repetitions run the setup again).
const std::string& received(bool second) {
    static const std::string first = sox::packToString(bench::favourites(kEntries, 0, 0));
    static const std::string other = sox::packToString(bench::favourites(kEntries, kEntries / 10, 1));
    return second ? other : first;
}

uint32_t rowsOf(uint32_t uid) {
    comptr<Data::IDatabase> db = Data::queryDatabase(uid);
    comptr<Data::ITable> table = db ? db->openTable(insert_name_id(u"tblLoginSList")) : nullptr;
    return table ? table->getRows()->count() : 0;
}

enum class Path { Prebuilt, Borrowed, Copied };

void hostPath(benchmark::State& state, Path path) {
    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    const std::string& a = received(false);
    const std::string& b = received(true);
    bench::BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    host.loginState(5);
    sox::BytesPacket prebuiltA(kUriFavourites, 200, a);
    sox::BytesPacket prebuiltB(kUriFavourites, 200, b);
    module->onResponse(&prebuiltA);
    bool flip = false;
    for (auto _ : state) {
        const std::string& bytes = flip ? a : b;
        switch (path) {
            case Path::Prebuilt:
                module->onResponse(flip ? &prebuiltA : &prebuiltB);
                break;
            case Path::Borrowed: {
                sox::BorrowedPacket packet(kUriFavourites, 200, bytes);
                module->onResponse(&packet);
                break;
            }
            case Path::Copied: {
                sox::BytesPacket packet(kUriFavourites, 200, bytes);
                module->onResponse(&packet);
                break;
            }
        }
        flip = !flip;
    }
    if (rowsOf(bench::BenchHost::kUid) != kEntries) state.SkipWithError("the table does not hold the list");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
    state.counters["ns_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEntries,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    host.loginState(12);
    module.reset();
    SetLogLevel(savedLevel);
}

void Prebuilt(benchmark::State& state) { hostPath(state, Path::Prebuilt); }
void Borrowed(benchmark::State& state) { hostPath(state, Path::Borrowed); }
void Copied(benchmark::State& state) { hostPath(state, Path::Copied); }

// A sync of a million entries takes about a tenth of a second: a longer
// least time than the suite's, so that each figure rests on several syncs,
// and fewer repetitions.
constexpr double kMinSeconds = 1.5;
constexpr int kRepetitions = 3;

BENCHMARK(Prebuilt)
    ->Name("Store/HostPacket/prebuilt/1000000")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinSeconds)
    ->Repetitions(kRepetitions);
BENCHMARK(Borrowed)
    ->Name("Store/HostPacket/borrowed/1000000")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinSeconds)
    ->Repetitions(kRepetitions);
BENCHMARK(Copied)
    ->Name("Store/HostPacket/copied/1000000")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinSeconds)
    ->Repetitions(kRepetitions);

}  // namespace
