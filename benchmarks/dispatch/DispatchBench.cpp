// One small server packet through onResponse to the event it posts, with
// logging enabled and disabled, beside decoding the same body directly: the
// difference is what the frame (routing, log lines, handler, event record)
// costs per packet.
//
// Two packets: the session information of a channel (URI 18183, a property
// set of eight keys, 100 bytes) and an application result (URI 78339, two
// uint32). Both post one event. Log lines go to a sink that drops them, as a
// host's sink would take them. With logging disabled the module builds no
// line, and hands one to DoLog (with an empty text) only for a sink that
// asked for every line: the 78339 packet is measured under each sink
// setting, a sink of enabled lines only (LogSinkLines::EnabledOnly), a sink
// set with SetLogSink's default, no sink (the standard-error sink), and a
// sink handed every line (LogSinkLines::Every, "every_line"), which is
// called for each disabled line.
//
// The floor of a packet is what no frame of this design can avoid: the
// packet's URI read (a virtual call), the lookup in an ordered map of the
// module's registered URIs, the handler's call, the packet's own (virtual)
// unmarshal into a message on the stack, the event filled from it and handed
// to the host's postEvent.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/LInfoModule.h"
#include "frame/LInfoDispatchTable.h"
#include "fmbase/Log.h"
#include "logininfo/LInfoEvents.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "sox/Unpack.h"
#include "support/BenchData.h"
#include "support/BenchHost.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// How a benchmark's sink is set: with LogSinkLines::EnabledOnly, as a host's
// sink that shows or stores lines would be (a disabled line's text is
// empty); with SetLogSink's default; with LogSinkLines::Every, handed
// disabled lines too; or not at all, the standard-error sink in place.
enum class SinkSetting { EnabledOnly, Default, Every, None };

// Sets the log level and a dropping sink for one benchmark, and restores
// both.
class LogSetting {
public:
    LogSetting(int level, SinkSetting how) : m_level(GetLogLevel()) {
        LogSink count = [this](const LogRecord&) { ++lines; };
        switch (how) {
            case SinkSetting::EnabledOnly:
                m_sink = SetLogSink(std::move(count), LogSinkLines::EnabledOnly);
                break;
            case SinkSetting::Default:
                m_sink = SetLogSink(std::move(count));
                break;
            case SinkSetting::Every:
                m_sink = SetLogSink(std::move(count), LogSinkLines::Every);
                break;
            case SinkSetting::None:
                m_sink = SetLogSink(LogSink());
                break;
        }
        SetLogLevel(level);
    }
    ~LogSetting() {
        SetLogLevel(m_level);
        SetLogSink(m_sink);
    }
    LogSetting(const LogSetting&) = delete;
    LogSetting& operator=(const LogSetting&) = delete;
    uint64_t lines = 0;

private:
    int m_level;
    LogSink m_sink;
};

void throughModule(benchmark::State& state, uint32_t uri, const std::string& body, int logLevel,
                   SinkSetting which = SinkSetting::EnabledOnly) {
    LogSetting log(logLevel, which);
    bench::BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    host.loginState(5);
    sox::BytesPacket packet(uri, 200, body);
    const uint64_t postedBefore = host.posted;
    const uint64_t linesBefore = log.lines;
    for (auto _ : state) module->onResponse(&packet);
    if (host.posted - postedBefore != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("not one event per packet");
    }
    state.counters["log_lines"] =
        benchmark::Counter(static_cast<double>(log.lines - linesBefore), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    host.loginState(12);
    module.reset();
}

template <class M>
void decodeOnly(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        M m;
        sox::Unpack u(body.data(), body.size());
        m.unmarshal(u);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The floor's handler: the packet's body into a message on the stack, the
// event filled from it and handed to the host.
struct FloorTarget {
    ILoginProtoHost* host;
};
void postApplyRes(FloorTarget& target, const IProtoPacket* p) {
    PUint32Pair m;
    p->unmarshal(m);
    LInfoEvtApplyRes e;
    e.first = m.first;
    e.second = m.second;
    target.host->postEvent(&e);
}

void applyResFloor(benchmark::State& state, const std::string& body) {
    bench::BenchHost host;
    // The URIs the module registers, each to the floor's handler, in an
    // ordered map of the least height (as the module's dispatch is).
    std::vector<uint32_t> uris;
    {
        auto module = std::make_unique<LInfoModule>(&host);
        uris.resize(module->getResUriCount());
        module->getResUris(uris.data());
    }
    LInfoDispatchTable<FloorTarget, const IProtoPacket*> table;
    for (uint32_t uri : uris) table.add(uri, postApplyRes);
    table.balance();
    FloorTarget target{&host};
    sox::BytesPacket packet(78339, 200, body);
    const IProtoPacket* p = &packet;
    const uint64_t postedBefore = host.posted;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        if (auto handler = table.find(p->getUri())) handler(target, p);
        benchmark::ClobberMemory();
    }
    if (host.posted - postedBefore != static_cast<uint64_t>(state.iterations())) {
        state.SkipWithError("not one event per packet");
    }
    state.counters["handlers"] = static_cast<double>(table.count());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

constexpr uint32_t kUriSessionInfo = 18183;
constexpr uint32_t kUriApplyRes = 78339;

std::string sessionInfoBody() { return sox::packToString(bench::sessionInfo()); }
std::string applyResBody() {
    PUint32Pair m;
    m.first = 10000007u;
    m.second = 1u;
    return sox::packToString(m);
}

void SessionInfoLogOff(benchmark::State& s) { throughModule(s, kUriSessionInfo, sessionInfoBody(), 0); }
void SessionInfoLogOn(benchmark::State& s) { throughModule(s, kUriSessionInfo, sessionInfoBody(), 1); }
void SessionInfoDecode(benchmark::State& s) { decodeOnly<PropSet>(s, sessionInfoBody()); }
void ApplyResLogOff(benchmark::State& s) { throughModule(s, kUriApplyRes, applyResBody(), 0); }
void ApplyResLogOn(benchmark::State& s) { throughModule(s, kUriApplyRes, applyResBody(), 1); }
void ApplyResLogOffDefaultSink(benchmark::State& s) {
    throughModule(s, kUriApplyRes, applyResBody(), 0, SinkSetting::Default);
}
void ApplyResLogOffNoSink(benchmark::State& s) { throughModule(s, kUriApplyRes, applyResBody(), 0, SinkSetting::None); }
void ApplyResLogOffEveryLine(benchmark::State& s) {
    throughModule(s, kUriApplyRes, applyResBody(), 0, SinkSetting::Every);
}
void ApplyResDecode(benchmark::State& s) { decodeOnly<PUint32Pair>(s, applyResBody()); }
void ApplyResFloor(benchmark::State& s) { applyResFloor(s, applyResBody()); }

BENCHMARK(SessionInfoLogOff)->Name("Dispatch/SessionInfo/onResponse/log_off");
BENCHMARK(SessionInfoLogOn)->Name("Dispatch/SessionInfo/onResponse/log_on");
BENCHMARK(SessionInfoDecode)->Name("Dispatch/SessionInfo/decode");
BENCHMARK(ApplyResLogOff)->Name("Dispatch/ApplyRes/onResponse/log_off");
BENCHMARK(ApplyResLogOn)->Name("Dispatch/ApplyRes/onResponse/log_on");
BENCHMARK(ApplyResLogOffDefaultSink)->Name("Dispatch/ApplyRes/onResponse/log_off_default_sink");
BENCHMARK(ApplyResLogOffNoSink)->Name("Dispatch/ApplyRes/onResponse/log_off_no_sink");
BENCHMARK(ApplyResLogOffEveryLine)->Name("Dispatch/ApplyRes/onResponse/log_off_every_line");
BENCHMARK(ApplyResDecode)->Name("Dispatch/ApplyRes/decode");
BENCHMARK(ApplyResFloor)->Name("Dispatch/ApplyRes/floor");

}  // namespace
