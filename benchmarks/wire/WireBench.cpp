// Pack and unpack throughput of the wire encoding, beside a plain memcpy of
// the same number of bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sox/Fields.h"
#include "sox/PackBuffer.h"
#include "sox/PropSet.h"

namespace {

struct Record : sox::Message<Record> {
    uint32_t uid = 0;
    uint32_t sid = 0;
    uint32_t asid = 0;
    uint32_t flags = 0;
    std::string nick;
    uint8_t role = 0;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::U32>("uid", &Record::uid), sox::field<sox::U32>("sid", &Record::sid),
                               sox::field<sox::U32>("asid", &Record::asid),
                               sox::field<sox::U32>("flags", &Record::flags),
                               sox::field<sox::Str>("nick", &Record::nick), sox::field<sox::U8>("role", &Record::role));
    }
};

struct RecordList : sox::Message<RecordList> {
    std::vector<Record> records;
    static constexpr auto fields() {
        return std::make_tuple(sox::field<sox::Vec<sox::Msg>>("records", &RecordList::records));
    }
};

PropSet makePropSet() {
    PropSet p;
    for (uint16_t k = 0; k < 64; ++k) {
        std::string value = "v";
        value += std::to_string(k * 7919u);
        p.set(static_cast<uint16_t>(100 + k * 3), std::move(value));
    }
    return p;
}

RecordList makeRecords() {
    RecordList list;
    list.records.resize(1000);
    for (uint32_t i = 0; i < 1000; ++i) {
        Record& r = list.records[i];
        r.uid = 10000 + i;
        r.sid = 500000 + i * 3;
        r.asid = i;
        r.flags = i & 0xFF;
        r.nick = "user";
        r.nick += std::to_string(i);
        r.role = static_cast<uint8_t>(i % 5);
    }
    return list;
}

void setBytes(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void packLoop(benchmark::State& state, const sox::Marshallable& m) {
    std::size_t n = 0;
    for (auto _ : state) {
        PackBuffer buffer;
        sox::Pack pack(buffer);
        m.marshal(pack);
        n = pack.size();
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, n);
}

template <class M>
void unpackLoop(benchmark::State& state, const M& source) {
    const std::string body = sox::packToString(source);
    M m;
    for (auto _ : state) {
        sox::Unpack u(body.data(), body.size());
        m.unmarshal(u);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    setBytes(state, body.size());
}

void memcpyLoop(benchmark::State& state, std::size_t n) {
    std::vector<char> src(n, 'x');
    std::vector<char> dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, n);
}

void BM_PackPropSet64(benchmark::State& state) { packLoop(state, makePropSet()); }
void BM_UnpackPropSet64(benchmark::State& state) { unpackLoop(state, makePropSet()); }
void BM_MemcpyPropSet64Size(benchmark::State& state) { memcpyLoop(state, sox::packToString(makePropSet()).size()); }

void BM_PackRecords1000(benchmark::State& state) { packLoop(state, makeRecords()); }
void BM_UnpackRecords1000(benchmark::State& state) { unpackLoop(state, makeRecords()); }
void BM_MemcpyRecords1000Size(benchmark::State& state) { memcpyLoop(state, sox::packToString(makeRecords()).size()); }

BENCHMARK(BM_PackPropSet64);
BENCHMARK(BM_UnpackPropSet64);
BENCHMARK(BM_MemcpyPropSet64Size);
BENCHMARK(BM_PackRecords1000);
BENCHMARK(BM_UnpackRecords1000);
BENCHMARK(BM_MemcpyRecords1000Size);

}  // namespace
