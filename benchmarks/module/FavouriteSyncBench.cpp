// A favourite-list answer of N entries through onResponse into the store:
// the cost per entry should stay flat as the list grows.

#include <benchmark/benchmark.h>

#include <memory>

#include "LInfoModule.h"
#include "fmbase/Log.h"
#include "fmbase/data/Database.h"
#include "lists/LInfoSlistMessages.h"
#include "logininfo/LInfoHostEvents.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoManualTaskThread.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"

namespace {

// Measures repeated full syncs of a favourite list through the real module, with a stub host that
// swallows requests and events. The host keeps the observer registered with it, and the benchmark
// uses that to send the login before the syncs and the logout after them. Two prebuilt answers
// alternate, so building and packing them stays outside the timed loop.
class BenchHost final : public ILoginProtoHost {
public:
    void sendRequest(const void*) override {}
    int postEvent(const void*) override { return 0; }
    void getProperty(int key, const void** value) override {
        // These keys are answered with a string and all others with the 32-bit number. The caller
        // gets a pointer into this host, valid only while the host lives.
        bool text = key == 103 || key == 108 || key == 112 || key == 113;
        *value = text ? static_cast<const void*>(&m_text) : &m_uid;
    }
    ProtoTaskThread* getTaskThread() override { return &m_thread; }
    void addObserver(ILoginHostObserver* o) override { observer = o; }
    void removeObserver(ILoginHostObserver*) override { observer = nullptr; }

    ILoginHostObserver* observer = nullptr;

private:
    uint32_t m_uid = 424242;
    std::string m_text = "bench";
    ProtoManualTaskThread m_thread;
};

std::string favourites(uint32_t n, uint32_t generation) {
    PSyncSListRes res;
    res.list.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        PSListItem& e = res.list[i];
        e.sid = 100000 + i;
        // The only field that depends on the generation: entry 5 has asid 5 in generation 0 and 6
        // in generation 1, under the same sid.
        e.asid = i + generation;
        e.users = i;
        e.name = "channel " + std::to_string(i);
        e.remark = "remark";
    }
    return sox::packToString(res);
}

void FavouriteSync(benchmark::State& state) {
    SetLogLevel(0);
    auto n = static_cast<uint32_t>(state.range(0));
    BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    LInfoHostLoginState login;
    login.state = 5;
    host.observer->onHostEvent(&login);
    // Two answers that differ in every row, so each sync rewrites the table.
    sox::BytesPacket a(4870, 200, favourites(n, 0));
    sox::BytesPacket b(4870, 200, favourites(n, 1));
    // Loads the first answer untimed, so the loop starts on a filled table. It must be a, because
    // the loop begins with b.
    module->onResponse(&a);
    bool flip = false;
    for (auto _ : state) {
        module->onResponse(flip ? &a : &b);
        flip = !flip;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.body().size()));
    // An inverted rate: elapsed time divided by iterations times n, which stays level if the cost
    // is linear.
    state.counters["ns_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    LInfoHostLoginState logout;
    logout.state = 12;
    host.observer->onHostEvent(&logout);
    // The module goes before the host whose pointer it was given.
    module.reset();
    SetLogLevel(1);
}

BENCHMARK(FavouriteSync)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
