// The worst packet of every registered response URI within the limits the
// module sets, through onResponse of a logged-in module: the protocol
// thread's time for it, and the peak memory of the call as a counter
// (measured by AllocationCounter on one untimed call before the timed ones).
//
// Compressed answers (1449, 1962, 1368) inflate to one byte under the
// inflate budget: 1962's text fills it; 1449's and 1368's texts are as long
// as their counts allow and the rest of the stream is inflated and dropped.
// Every other answer gets a body of 1 MiB laid out to make the decode
// allocate the most: its first list (or map, with distinct keys) takes as
// many entries as fit, each of the least size its kind allows; its texts are
// as long as their counts allow while bytes remain.
//
// Counters: peak_bytes (the most bytes the call held at once), largest_bytes
// (its largest allocation), body_bytes, and peak_per_body_byte.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "frame/LInfoModule.h"
#include "protocol/LInfoUserMessages.h"
#include "fmbase/Log.h"
#include "protocol/LInfoMessageCatalog.h"
#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "protocol/LInfoMiscMessages.h"
#include "protocol/LInfoPipMessages.h"
#include "sox/BytesPacket.h"
#include "sox/CompressedSection.h"
#include "sox/Inflater.h"
#include "sox/PacketError.h"
#include "sox/PropSet.h"
#include "support/AllocationCounter.h"
#include "support/BenchHost.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

constexpr std::size_t kBody = std::size_t{1} << 20;

void putUint(std::string& out, uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The bytes of a field of kind W (member type M) that make the decode
// allocate the most, using at most `room` bytes beyond the least it takes.
template <class W, class M>
struct Worst;

template <class M>
void worstMessage(std::string& out, std::size_t& room);

template <class T, class M>
struct Worst<sox::UInt<T>, M> {
    static void write(std::string& out, std::size_t&) { putUint(out, 0, sizeof(T)); }
};
template <class M>
struct Worst<sox::Bool, M> {
    static void write(std::string& out, std::size_t&) { putUint(out, 0, 1); }
};
template <class Count>
void worstText(std::string& out, std::size_t& room) {
    const std::size_t n = std::min<std::size_t>(room, static_cast<Count>(~Count{0}));
    room -= n;
    putUint(out, n, sizeof(Count));
    out.append(n, 'x');
}
template <class M>
struct Worst<sox::Str, M> {
    static void write(std::string& out, std::size_t& room) { worstText<uint16_t>(out, room); }
};
template <class M>
struct Worst<sox::Str32, M> {
    static void write(std::string& out, std::size_t& room) { worstText<uint32_t>(out, room); }
};
template <class M>
struct Worst<sox::Msg, M> {
    static void write(std::string& out, std::size_t& room) { worstMessage<M>(out, room); }
};
// As many of the least element as fit.
template <class E, class T, class A>
struct Worst<sox::Vec<E>, std::vector<T, A>> {
    static void write(std::string& out, std::size_t& room) {
        std::string element;
        std::size_t none = 0;
        Worst<E, T>::write(element, none);
        const std::size_t n = room / element.size();
        room -= n * element.size();
        putUint(out, n, 4);
        for (std::size_t i = 0; i < n; ++i) out += element;
    }
};
// As many distinct keys, each with the least value, as fit.
template <class KT, class V, sox::Repeat R, class MK, class MV, class C, class A>
struct Worst<sox::Map<sox::UInt<KT>, V, R>, std::map<MK, MV, C, A>> {
    static void write(std::string& out, std::size_t& room) {
        std::string value;
        std::size_t none = 0;
        Worst<V, MV>::write(value, none);
        const uint64_t keys = sizeof(KT) >= 4 ? (uint64_t{1} << 32) : (uint64_t{1} << (8 * sizeof(KT)));
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(room / (sizeof(KT) + value.size()), keys));
        room -= n * (sizeof(KT) + value.size());
        putUint(out, n, 4);
        for (std::size_t i = 0; i < n; ++i) {
            putUint(out, i, sizeof(KT));
            out += value;
        }
    }
};

template <class M>
void worstMessage(std::string& out, std::size_t& room) {
    using Base = typename M::SoxMessageBase;
    if constexpr (!std::is_same_v<Base, sox::Marshallable>) worstMessage<Base>(out, room);
    std::apply(
        [&](const auto&... f) {
            (Worst<typename std::decay_t<decltype(f)>::Wire, typename std::decay_t<decltype(f)>::MemberType>::write(
                 out, room),
             ...);
        },
        M::fields());
}

template <class M>
std::string worstBody() {
    std::string out;
    std::size_t room = kBody - M::minWireSize();
    worstMessage<M>(out, room);
    return out;
}

// A compressed answer that inflates to one byte under the budget: Inner's
// worst fields, then bytes it does not read.
template <class Inner>
std::string worstSection() {
    const std::size_t plainBytes = sox::zip::inflateBudget() - 1;
    std::string plain;
    std::size_t room = plainBytes - Inner::minWireSize();
    worstMessage<Inner>(plain, room);
    plain.resize(plainBytes, '\0');
    std::string stream;
    if (!sox::zip::deflateBytes(plain, stream)) return std::string();
    std::string out;
    putUint(out, plain.size(), 4);
    putUint(out, stream.size(), 4);
    return out + stream;
}

template <class M>
struct IsSection : std::false_type {};
template <class Inner>
struct IsSection<sox::CompressedSection<Inner>> : std::true_type {
    using Type = Inner;
};

template <class M>
std::string makeBody() {
    if constexpr (IsSection<M>::value)
        return worstSection<typename IsSection<M>::Type>();
    else
        return worstBody<M>();
}

void runWorst(benchmark::State& state, uint32_t uri, std::string (*make)()) {
    static std::map<uint32_t, std::string> bodies;
    auto it = bodies.find(uri);
    if (it == bodies.end()) it = bodies.emplace(uri, make()).first;
    const std::string& body = it->second;

    const int savedLevel = GetLogLevel();
    SetLogLevel(0);
    bench::BenchHost host;
    auto module = std::make_unique<LInfoModule>(&host);
    host.loginState(5);
    sox::BytesPacket packet(uri, 200, body);
    std::size_t peak = 0;
    std::size_t largest = 0;
    try {
        bench::AllocationCounter counter;
        module->onResponse(&packet);
        peak = counter.peak();
        largest = counter.largest();
    } catch (const sox::UnpackError& e) {
        state.SkipWithError(e.what());
    }
    for (auto _ : state) module->onResponse(&packet);
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["largest_bytes"] = static_cast<double>(largest);
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.counters["peak_per_body_byte"] = static_cast<double>(peak) / static_cast<double>(body.size());
    host.loginState(12);
    module.reset();
    SetLogLevel(savedLevel);
}

std::set<uint32_t>& covered() {
    static std::set<uint32_t> uris;
    return uris;
}

template <class M>
void add(uint32_t uri, const char* name) {
    covered().insert(uri);
    benchmark::RegisterBenchmark(("Worst/" + std::to_string(uri) + "/" + name).c_str(), [uri](benchmark::State& s) {
        runWorst(s, uri, &makeBody<M>);
    })->Unit(benchmark::kMicrosecond);
}

const bool registered = [] {
    add<PUpdateUInfoRes>(515, "PUpdateUInfoRes");
    add<PGetAndCheckUInfoRes>(2051, "PGetAndCheckUInfoRes");
    add<PApplyListRes>(76803, "PApplyListRes");
    add<PUint32>(77315, "PUint32");
    add<PUint32Pair>(77827, "PUint32Pair");
    add<PUint32Pair>(78339, "PUint32Pair");
    add<PServerNotice>(78595, "PServerNotice");
    add<PString>(78851, "PString");
    add<PInviteCodeApplyRes>(102417, "PInviteCodeApplyRes");
    add<PRemoveSess>(1286, "PRemoveSess");
    add<PEmpty>(2054, "PEmpty");
    add<PSyncMListRes>(2567, "PSyncMListRes");
    add<PRemarkSListSidName>(4358, "PRemarkSListSidName");
    add<PSyncSListRes>(4870, "PSyncSListRes");
    add<PAddSess>(5126, "PAddSess");
    add<PropSet>(18183, "PropSet");
    add<PSyncQListRes>(2310, "PSyncQListRes");
    add<PQListItem>(2822, "PQListItem");
    add<PQListItem>(3334, "PQListItem");
    add<PLeaveGuildRes>(18695, "PLeaveGuildRes");
    add<PSettleGuildRes>(19975, "PSettleGuildRes");
    add<PGetGuildInfoRes>(20999, "PGetGuildInfoRes");
    add<PSyncLeaveListRes>(62983, "PSyncLeaveListRes");
    add<POnlineStatusNotify>(14184, "POnlineStatusNotify");
    add<PGetOnlineStRes>(46614, "PGetOnlineStRes");
    add<PUint32>(47126, "PUint32");
    add<PXjopenLinkdDown>(768210, "PXjopenLinkdDown");
    add<PRoamingData>(528, "PRoamingData");
    add<PSetRoamingDataRes>(1040, "PSetRoamingDataRes");
    add<PSetRoamingDataRes2>(1552, "PSetRoamingDataRes2");
    add<PComponentDownloadRes>(683, "PComponentDownloadRes");
    add<PGetTemplateInfoRes>(1449, "PGetTemplateInfoRes");
    add<PGetZipComponentInfoBigRes>(1962, "PGetZipComponentInfoBigRes");
    add<PAirTicketGetSidRes>(632, "PAirTicketGetSidRes");
    add<PAirTicketBatchGetSidRes>(1144, "PAirTicketBatchGetSidRes");
    add<PPushVersionInfo>(1368, "PPushVersionInfo");
    add<PGetQuerySafetyLevelRes>(1394, "PGetQuerySafetyLevelRes");
    add<PTextPair>(3027, "PTextPair");
    add<PCheckBeginnerRes>(28649, "PCheckBeginnerRes");
    add<PUint32String>(33028, "PUint32String");
    add<PPipAllocateChannelResp>(598, "PPipAllocateChannelResp");
    add<PString>(617, "PString");
    add<PPipResp>(1110, "PPipResp");
    add<PString>(1129, "PString");
    add<PPipResp>(1622, "PPipResp");
    add<PString>(1641, "PString");
    add<PRegisterFenmarUdbRes>(1802, "PRegisterFenmarUdbRes");
    add<PPipResp>(2134, "PPipResp");
    add<PPipAllocateChannel20Resp>(2902, "PPipAllocateChannel20Resp");
    add<PPipResp>(9302, "PPipResp");
    add<PPipResp>(9814, "PPipResp");
    // A URI the module registers that this list lacks shows as a failed
    // benchmark rather than a silent gap.
    for (uint32_t uri : LInfoMessageCatalog::instance().responseUris()) {
        if (covered().count(uri) != 0) continue;
        benchmark::RegisterBenchmark(("Worst/" + std::to_string(uri) + "/missing").c_str(), [](benchmark::State& s) {
            s.SkipWithError("no worst packet for this URI");
            for (auto _ : s) {
            }
        });
    }
    return true;
}();

}  // namespace
