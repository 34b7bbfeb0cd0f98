// Inflating a component-information answer (URI 1962) of 1 MiB, beside
// zlib's uncompress of the same stream into a ready buffer (the limit); and
// the whole module's login sequence, from the host's state 5 to the last
// request it sends.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/LInfoModule.h"
#include "fmbase/Log.h"
#include "protocol/LInfoMiscMessages.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "sox/Unpack.h"
#include "support/BenchHost.h"

namespace {

constexpr uint32_t kUriComponentInfo = 1962;
constexpr std::size_t kPlainBytes = 1u << 20;

// Component lines with a digest each, so that the text compresses about as
// much as a real listing: the names repeat, the digests do not.
PGetZipComponentInfoBigRes componentInfo() {
    PGetZipComponentInfoBigRes res;
    res.first = 1;
    res.second = 20240101;
    for (uint32_t i = 0; i < 256; ++i) res.values.push_back(1000 + i * 3);
    // first, second, the text's length, the values' count and the values.
    const std::size_t textBytes = kPlainBytes - (1 + 4 + 4 + 4 + 4 * res.values.size());
    uint32_t seed = 12345;
    std::string& text = res.text;
    text.reserve(textBytes);
    static const char kHex[] = "0123456789abcdef";
    for (uint32_t id = 0; text.size() < textBytes; ++id) {
        text += "<component id=\"" + std::to_string(id) + "\" name=\"plugin" + std::to_string(id % 97) +
                "\" version=\"3." + std::to_string(id % 11) + "." + std::to_string(id % 7) + "\" md5=\"";
        for (int k = 0; k < 32; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += kHex[(seed >> 16) & 15];
        }
        text += "\" url=\"http://dl.example.com/c/" + std::to_string(id) + ".zip\"/>\n";
    }
    text.resize(textBytes);
    return res;
}

const std::string& componentInfoBody() {
    static const std::string body = sox::packToString(componentInfo());
    return body;
}

void setRates(benchmark::State& state, const std::string& body) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPlainBytes));
    state.counters["wire_bytes"] = static_cast<double>(body.size());
}

void Unmarshal(benchmark::State& state) {
    const std::string& body = componentInfoBody();
    for (auto _ : state) {
        PGetZipComponentInfoBigRes m;
        sox::Unpack u(body.data(), body.size());
        m.unmarshal(u);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    setRates(state, body);
}

void ThroughModule(benchmark::State& state) {
    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    const std::string& body = componentInfoBody();
    bench::BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    host.loginState(5);
    sox::BytesPacket packet(kUriComponentInfo, 200, body);
    for (auto _ : state) module->onResponse(&packet);
    setRates(state, body);
    host.loginState(12);
    module.reset();
    SetLogLevel(savedLevel);
}

// zlib alone: the stream inflated into a buffer that is already there.
void Uncompress(benchmark::State& state) {
    const std::string& body = componentInfoBody();
    sox::Unpack u(body.data(), body.size());
    const uint32_t plainLength = u.pop_uint32();
    const std::string_view stream = u.pop_varstr32();
    std::vector<unsigned char> out(plainLength);
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                       static_cast<uLong>(stream.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setRates(state, body);
}

BENCHMARK(Unmarshal)->Name("Compression/ComponentInfo1MiB/unmarshal")->Unit(benchmark::kMicrosecond);
BENCHMARK(ThroughModule)->Name("Compression/ComponentInfo1MiB/onResponse")->Unit(benchmark::kMicrosecond);
BENCHMARK(Uncompress)->Name("Compression/ComponentInfo1MiB/zlib_uncompress")->Unit(benchmark::kMicrosecond);

// The login: createTables, the session facts into the user record, and
// every first request marshalled by the host. The logout that makes the
// next login possible is not timed.
void Login(benchmark::State& state) {
    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    bench::BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    uint64_t sent = 0;
    for (auto _ : state) {
        const uint64_t before = host.sent;
        const auto start = std::chrono::steady_clock::now();
        host.loginState(5);
        const auto end = std::chrono::steady_clock::now();
        sent = host.sent - before;
        host.loginState(12);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["requests"] = static_cast<double>(sent);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    module.reset();
    SetLogLevel(savedLevel);
}

BENCHMARK(Login)->Name("Login/state5_to_last_request")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
