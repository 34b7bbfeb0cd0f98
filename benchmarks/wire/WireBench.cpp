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
// to packet and reset after each ("arena_block"), one message parsed into
// again and again ("into_reused"), and the list with its numbers as fixed32
// in the arena and reused forms ("fixed32_"). The goal of the module's
// fresh decode (benchmarks/BenchMain.cpp) holds it against the fastest of
// all these forms; that of its reused decode against the fastest reused one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/arena.h>

#include "peers.pb.h"
#include "protocomm/ProtoA2U.h"
#include "support/BenchData.h"
#include "sox/Coding.h"
#include "sox/Fields.h"
#include "sox/Marshallable.h"
#include "sox/PropSet.h"
#include "sox/Unpack.h"

namespace {

constexpr uint32_t kEntries = 1000;
constexpr uint16_t kKeys = 64;

// The same list in one of the two proto forms (varint or fixed32 numbers),
// whose generated setters share their names.
template <class Out>
Out toProtoAs(const PSyncSListRes& res) {
    Out out;
    for (const PSListItem& e : res.list) {
        auto* p = out.add_list();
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

linfo::bench::SyncSListRes toProto(const PSyncSListRes& res) { return toProtoAs<linfo::bench::SyncSListRes>(res); }
linfo::bench::SyncSListResFixed toProtoFixed(const PSyncSListRes& res) {
    return toProtoAs<linfo::bench::SyncSListResFixed>(res);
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

// What the module itself does with a favourite-list answer (PSyncSListView,
// read in place for the store): the list's places and keys, then every
// entry's numbers and its texts as views of the body, as the store reads
// them into its rows. Its texts are not copied, so this is not the form of
// either decode above; it shows what the module's own path costs.
void decodeInPlace(benchmark::State& state, const PSyncSListRes& source, std::size_t items) {
    const std::string body = sox::packToString(source);
    for (auto _ : state) {
        sox::Unpack u(body.data(), body.size());
        const PSyncSListView view(u);
        PSListItem item;
        std::string_view texts[PSyncSListView::kTexts];
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < view.size(); ++i) {
            view.entryAt(view.place(i), item, texts);
            for (const std::string_view t : texts) bytes += t.size();
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(item);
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
void FavDecodeInPlace(benchmark::State& s) { decodeInPlace(s, bench::favourites(kEntries), kEntries); }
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
BENCHMARK(FavDecodeInPlace)->Name("Wire/FavList1000/decode/linfowire_in_place");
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

// ---- the floors: hand-written decoders of the same bytes ---------------------
//
// What a decode of this answer cannot beat, each written by hand for this
// one message as a careful programmer would: one bounds check for each run
// of fixed-width fields (and one for each text's bytes), reading through a
// pointer, nothing virtual. "hand" fills the same result type as the module
// (PSyncSListRes), fresh or reused (assigning into the strings it holds);
// "views" walks the bytes into texts that point into them, copying nothing;
// "utf16" fills entries whose texts are UTF-16, as the user interface reads
// them (ProtoA2U, the module's own conversion).

// The favourite list's least entry on the wire, as its fields declare it.
constexpr std::size_t kLeastItem = PSListItem::minWireSize();

class HandReader {
public:
    explicit HandReader(const std::string& bytes)
        : m_p(reinterpret_cast<const unsigned char*>(bytes.data())), m_end(m_p + bytes.size()) {}
    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    bool has(std::size_t n) const { return n <= remaining(); }
    // Unchecked: the caller checked the run with has().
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

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

// The entry's fields in wire order into E, whose texts are set by `text`
// (called with the member and the bytes). False when the bytes run out.
template <class E, class Text>
bool handItem(HandReader& r, E& e, Text&& text) {
    if (!r.has(18)) return false;
    e.sid = r.u32();
    e.asid = r.u32();
    e.pid = r.u32();
    e.users = r.u32();
    std::size_t n = r.u16();
    if (!r.has(n + 13)) return false;
    text(e.name, r.bytes(n));
    e.owner = r.u32();
    e.type = r.u8();
    e.limit = r.u8() != 0;
    e.isPublic = r.u8() != 0;
    e.logoIndex = r.u32();
    n = r.u16();
    if (!r.has(n + 2)) return false;
    text(e.custLogoUrl, r.bytes(n));
    n = r.u16();
    if (!r.has(n + 4)) return false;
    text(e.remark, r.bytes(n));
    e.collectedType = r.u32();
    return true;
}

// The list into `list` (a vector of E); `reuse` decodes over the entries it
// holds, else the list starts empty. The count is trusted for room only
// when the bytes can hold that many entries.
template <class E, class Text>
bool handList(HandReader& r, std::vector<E>& list, uint32_t& trailer, bool reuse, Text&& text) {
    if (!r.has(4)) return false;
    const uint32_t n = r.u32();
    if (n > r.remaining() / kLeastItem) return false;
    if (reuse) {
        list.resize(n);
        for (E& e : list) {
            if (!handItem(r, e, text)) return false;
        }
    } else {
        list.clear();
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            if (!handItem(r, list.emplace_back(), text)) return false;
        }
    }
    if (!r.has(4)) return false;
    trailer = r.u32();
    return true;
}

// The texts' setters, as function objects so that each call inlines. A
// text goes into its string as the module puts it there (a text longer than
// the string holds built anew, one that fits copied over the old value), so
// that the floor differs from the module only in the walk.
struct AssignText {
    void operator()(std::string& m, std::string_view v) const { sox::detail::assignText(m, v); }
};
struct ViewText {
    void operator()(std::string_view& m, std::string_view v) const { m = v; }
};
struct WideText {
    void operator()(std::u16string& m, std::string_view v) const { ProtoA2U::net2app(v, m); }
};

struct SListItemView {
    uint32_t sid = 0, asid = 0, pid = 0, users = 0;
    std::string_view name;
    uint32_t owner = 0, type = 0;
    bool limit = false, isPublic = false;
    uint32_t logoIndex = 0;
    std::string_view custLogoUrl, remark;
    uint32_t collectedType = 0;
};

struct SListItem16 {
    uint32_t sid = 0, asid = 0, pid = 0, users = 0;
    std::u16string name;
    uint32_t owner = 0, type = 0;
    bool limit = false, isPublic = false;
    uint32_t logoIndex = 0;
    std::u16string custLogoUrl, remark;
    uint32_t collectedType = 0;
};

struct SListRes16 {
    std::vector<SListItem16> list;
    uint32_t trailer = 0;
};

struct SListResView {
    std::vector<SListItemView> list;
    uint32_t trailer = 0;
};

// Decodes `body` into a fresh R for each packet (reused == false) or into
// one R kept from packet to packet.
template <class R, class Text>
void handDecode(benchmark::State& state, bool reused, Text text) {
    const std::string body = sox::packToString(bench::favourites(kEntries));
    R kept;
    for (auto _ : state) {
        if (reused) {
            HandReader r(body);
            if (!handList(r, kept.list, kept.trailer, true, text)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(kept);
        } else {
            R m;
            HandReader r(body);
            if (!handList(r, m.list, m.trailer, false, text)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(m);
        }
        benchmark::ClobberMemory();
    }
    setRates(state, body.size(), kEntries);
}

void FavHandFresh(benchmark::State& s) { handDecode<PSyncSListRes>(s, false, AssignText{}); }
void FavHandReused(benchmark::State& s) { handDecode<PSyncSListRes>(s, true, AssignText{}); }
void FavViews(benchmark::State& s) { handDecode<SListResView>(s, true, ViewText{}); }
void FavUtf16Fresh(benchmark::State& s) { handDecode<SListRes16>(s, false, WideText{}); }
void FavUtf16Reused(benchmark::State& s) { handDecode<SListRes16>(s, true, WideText{}); }

BENCHMARK(FavHandFresh)->Name("Wire/FavList1000/floor/hand_fresh");
BENCHMARK(FavHandReused)->Name("Wire/FavList1000/floor/hand_reused");
BENCHMARK(FavViews)->Name("Wire/FavList1000/floor/views");
BENCHMARK(FavUtf16Fresh)->Name("Wire/FavList1000/floor/utf16_fresh");
BENCHMARK(FavUtf16Reused)->Name("Wire/FavList1000/floor/utf16_reused");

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
