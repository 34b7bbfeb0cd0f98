// The wire encoding beside its limits: decode and encode of the favourite-list
// answer of 1,000 entries and of a property set of 64 keys, against a plain
// memcpy of the same bytes and against Protocol Buffers parsing and
// serialising a message with the same fields and contents.
//
// Each decode fills a message made for it, as the module does for every
// packet (its dispatcher decodes into a message on the stack); the
// "into_reused" forms decode again and again into one message, as a reader
// that keeps its message between packets would (protobuf keeps its
// sub-messages and string capacity; the module's vectors keep their
// elements and strings too).
//
// Protocol Buffers is measured as a competent user runs it: a fresh message
// on the heap (as the suite first ran it), a fresh message in an arena made
// for each packet ("arena"), the same over one 1 MiB block kept from packet
// to packet and reset after each ("arena_block"), and the list with its
// numbers as fixed32 in both arena forms ("fixed32_").

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <google/protobuf/arena.h>

#include "peers.pb.h"
#include "support/BenchData.h"
#include "sox/Marshallable.h"
#include "sox/PropSet.h"
#include "sox/Unpack.h"

namespace {

constexpr uint32_t kEntries = 1000;
constexpr uint16_t kKeys = 64;

linfo::bench::SyncSListRes toProto(const PSyncSListRes& res) {
    linfo::bench::SyncSListRes out;
    for (const PSListItem& e : res.list) {
        linfo::bench::SListItem* p = out.add_list();
        p->set_sid(e.sid);
        p->set_asid(e.asid);
        p->set_pid(e.pid);
        p->set_users(e.users);
        p->set_name(e.name);
        p->set_owner(e.owner);
        p->set_type(e.type);
        p->set_limit(e.limit);
        p->set_is_public(e.isPublic);
        p->set_logo_index(e.logoIndex);
        p->set_cust_logo_url(e.custLogoUrl);
        p->set_remark(e.remark);
        p->set_collected_type(e.collectedType);
    }
    out.set_trailer(res.trailer);
    return out;
}

linfo::bench::SyncSListResFixed toProtoFixed(const PSyncSListRes& res) {
    linfo::bench::SyncSListResFixed out;
    for (const PSListItem& e : res.list) {
        linfo::bench::SListItemFixed* p = out.add_list();
        p->set_sid(e.sid);
        p->set_asid(e.asid);
        p->set_pid(e.pid);
        p->set_users(e.users);
        p->set_name(e.name);
        p->set_owner(e.owner);
        p->set_type(e.type);
        p->set_limit(e.limit);
        p->set_is_public(e.isPublic);
        p->set_logo_index(e.logoIndex);
        p->set_cust_logo_url(e.custLogoUrl);
        p->set_remark(e.remark);
        p->set_collected_type(e.collectedType);
    }
    out.set_trailer(res.trailer);
    return out;
}

linfo::bench::PropSet toProto(const PropSet& props) {
    linfo::bench::PropSet out;
    for (const auto& [key, value] : props.props) (*out.mutable_props())[key] = value;
    return out;
}

void setRates(benchmark::State& state, std::size_t bytes, std::size_t items) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(items));
    state.counters["wire_bytes"] = static_cast<double>(bytes);
}

// ---- linfowire ---------------------------------------------------------------

template <class M>
void decodeFresh(benchmark::State& state, const M& source, std::size_t items) {
    const std::string body = sox::packToString(source);
    for (auto _ : state) {
        M m;
        sox::Unpack u(body.data(), body.size());
        m.unmarshal(u);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    setRates(state, body.size(), items);
}

template <class M>
void decodeReused(benchmark::State& state, const M& source, std::size_t items) {
    const std::string body = sox::packToString(source);
    M m;
    for (auto _ : state) {
        sox::Unpack u(body.data(), body.size());
        m.unmarshal(u);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    setRates(state, body.size(), items);
}

// What a host does with a request record (sox::packToString): the bytes in
// a string of their own, as SerializeToString gives them.
void encode(benchmark::State& state, const sox::Marshallable& m, std::size_t items) {
    std::size_t n = 0;
    for (auto _ : state) {
        std::string out = sox::packToString(m);
        n = out.size();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setRates(state, n, items);
}

void copyBytes(benchmark::State& state, std::size_t n, std::size_t items) {
    std::vector<char> src(n, 'x');
    std::vector<char> dst(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    setRates(state, n, items);
}

// ---- Protocol Buffers --------------------------------------------------------

template <class P>
void protoDecodeFresh(benchmark::State& state, const P& source, std::size_t items) {
    const std::string body = source.SerializeAsString();
    for (auto _ : state) {
        P m;
        if (!m.ParseFromArray(body.data(), static_cast<int>(body.size()))) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    setRates(state, body.size(), items);
}

// A fresh message in an arena of its own for each packet.
template <class P>
void protoDecodeArena(benchmark::State& state, const P& source, std::size_t items) {
    const std::string body = source.SerializeAsString();
    for (auto _ : state) {
        google::protobuf::Arena arena;
        P* m = google::protobuf::Arena::CreateMessage<P>(&arena);
        if (!m->ParseFromArray(body.data(), static_cast<int>(body.size()))) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    setRates(state, body.size(), items);
}

// A fresh message for each packet in an arena over one 1 MiB block kept
// from packet to packet: Reset hands the block back without freeing it.
template <class P>
void protoDecodeArenaBlock(benchmark::State& state, const P& source, std::size_t items) {
    const std::string body = source.SerializeAsString();
    std::vector<char> block(std::size_t{1} << 20);
    google::protobuf::ArenaOptions options;
    options.initial_block = block.data();
    options.initial_block_size = block.size();
    google::protobuf::Arena arena(options);
    for (auto _ : state) {
        P* m = google::protobuf::Arena::CreateMessage<P>(&arena);
        if (!m->ParseFromArray(body.data(), static_cast<int>(body.size()))) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
        arena.Reset();
    }
    setRates(state, body.size(), items);
}

template <class P>
void protoDecodeReused(benchmark::State& state, const P& source, std::size_t items) {
    const std::string body = source.SerializeAsString();
    P m;
    for (auto _ : state) {
        if (!m.ParseFromArray(body.data(), static_cast<int>(body.size()))) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
    setRates(state, body.size(), items);
}

template <class P>
void protoEncode(benchmark::State& state, const P& m, std::size_t items) {
    std::size_t n = 0;
    for (auto _ : state) {
        std::string out;
        m.SerializeToString(&out);
        n = out.size();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setRates(state, n, items);
}

// ---- the favourite list --------------------------------------------------------

void FavDecode(benchmark::State& s) { decodeFresh(s, bench::favourites(kEntries), kEntries); }
void FavDecodeReused(benchmark::State& s) { decodeReused(s, bench::favourites(kEntries), kEntries); }
void FavEncode(benchmark::State& s) { encode(s, bench::favourites(kEntries), kEntries); }
void FavMemcpy(benchmark::State& s) { copyBytes(s, sox::packToString(bench::favourites(kEntries)).size(), kEntries); }
void FavProtoDecode(benchmark::State& s) { protoDecodeFresh(s, toProto(bench::favourites(kEntries)), kEntries); }
void FavProtoDecodeArena(benchmark::State& s) { protoDecodeArena(s, toProto(bench::favourites(kEntries)), kEntries); }
void FavProtoDecodeArenaBlock(benchmark::State& s) {
    protoDecodeArenaBlock(s, toProto(bench::favourites(kEntries)), kEntries);
}
void FavProtoFixedDecodeArena(benchmark::State& s) {
    protoDecodeArena(s, toProtoFixed(bench::favourites(kEntries)), kEntries);
}
void FavProtoFixedDecodeArenaBlock(benchmark::State& s) {
    protoDecodeArenaBlock(s, toProtoFixed(bench::favourites(kEntries)), kEntries);
}
void FavProtoDecodeReused(benchmark::State& s) { protoDecodeReused(s, toProto(bench::favourites(kEntries)), kEntries); }
void FavProtoFixedDecodeReused(benchmark::State& s) {
    protoDecodeReused(s, toProtoFixed(bench::favourites(kEntries)), kEntries);
}
void FavProtoFixedEncode(benchmark::State& s) { protoEncode(s, toProtoFixed(bench::favourites(kEntries)), kEntries); }
void FavProtoEncode(benchmark::State& s) { protoEncode(s, toProto(bench::favourites(kEntries)), kEntries); }

BENCHMARK(FavDecode)->Name("Wire/FavList1000/decode/linfowire");
BENCHMARK(FavProtoDecode)->Name("Wire/FavList1000/decode/protobuf");
BENCHMARK(FavProtoDecodeArena)->Name("Wire/FavList1000/decode/protobuf_arena");
BENCHMARK(FavProtoDecodeArenaBlock)->Name("Wire/FavList1000/decode/protobuf_arena_block");
BENCHMARK(FavProtoFixedDecodeArena)->Name("Wire/FavList1000/decode/protobuf_fixed32_arena");
BENCHMARK(FavProtoFixedDecodeArenaBlock)->Name("Wire/FavList1000/decode/protobuf_fixed32_arena_block");
BENCHMARK(FavDecodeReused)->Name("Wire/FavList1000/decode_into_reused/linfowire");
BENCHMARK(FavProtoDecodeReused)->Name("Wire/FavList1000/decode_into_reused/protobuf");
BENCHMARK(FavProtoFixedDecodeReused)->Name("Wire/FavList1000/decode_into_reused/protobuf_fixed32");
BENCHMARK(FavEncode)->Name("Wire/FavList1000/encode/linfowire");
BENCHMARK(FavProtoEncode)->Name("Wire/FavList1000/encode/protobuf");
BENCHMARK(FavProtoFixedEncode)->Name("Wire/FavList1000/encode/protobuf_fixed32");
BENCHMARK(FavMemcpy)->Name("Wire/FavList1000/memcpy");

// ---- the property set ----------------------------------------------------------

void PropDecode(benchmark::State& s) { decodeFresh(s, bench::propSet(kKeys), kKeys); }
void PropDecodeReused(benchmark::State& s) { decodeReused(s, bench::propSet(kKeys), kKeys); }
void PropEncode(benchmark::State& s) { encode(s, bench::propSet(kKeys), kKeys); }
void PropMemcpy(benchmark::State& s) { copyBytes(s, sox::packToString(bench::propSet(kKeys)).size(), kKeys); }
void PropProtoDecode(benchmark::State& s) { protoDecodeFresh(s, toProto(bench::propSet(kKeys)), kKeys); }
void PropProtoDecodeArena(benchmark::State& s) { protoDecodeArena(s, toProto(bench::propSet(kKeys)), kKeys); }
void PropProtoDecodeArenaBlock(benchmark::State& s) { protoDecodeArenaBlock(s, toProto(bench::propSet(kKeys)), kKeys); }
void PropProtoDecodeReused(benchmark::State& s) { protoDecodeReused(s, toProto(bench::propSet(kKeys)), kKeys); }
void PropProtoEncode(benchmark::State& s) { protoEncode(s, toProto(bench::propSet(kKeys)), kKeys); }

BENCHMARK(PropDecode)->Name("Wire/PropSet64/decode/linfowire");
BENCHMARK(PropProtoDecode)->Name("Wire/PropSet64/decode/protobuf");
BENCHMARK(PropProtoDecodeArena)->Name("Wire/PropSet64/decode/protobuf_arena");
BENCHMARK(PropProtoDecodeArenaBlock)->Name("Wire/PropSet64/decode/protobuf_arena_block");
BENCHMARK(PropDecodeReused)->Name("Wire/PropSet64/decode_into_reused/linfowire");
BENCHMARK(PropProtoDecodeReused)->Name("Wire/PropSet64/decode_into_reused/protobuf");
BENCHMARK(PropEncode)->Name("Wire/PropSet64/encode/linfowire");
BENCHMARK(PropProtoEncode)->Name("Wire/PropSet64/encode/protobuf");
BENCHMARK(PropMemcpy)->Name("Wire/PropSet64/memcpy");

}  // namespace

// ---- property-set decode per key, 8 to 4,096 keys -----------------------------

void PropDecodeKeys(benchmark::State& s) {
    const auto n = static_cast<uint16_t>(s.range(0));
    decodeFresh(s, bench::propSet(n), n);
    s.counters["ns_per_key"] = benchmark::Counter(static_cast<double>(s.iterations()) * n,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PropDecodeKeys)->Name("Wire/PropSetKeys/decode/linfowire")->Arg(8)->Arg(4096);
