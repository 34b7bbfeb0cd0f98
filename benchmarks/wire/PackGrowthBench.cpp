// Marshalling a large body field by field: 16 MiB of favourite-like records
// (a sid, a count of users, a name with its count, a flag, a kind) pushed
// one field at a time through sox::Pack into an empty PackBuffer, beside
// std::string::append of the same bytes, encoded the same way, one piece at
// a time into an empty string. Both start with no memory and grow as they
// go, so that what is measured is each one's growth as much as its appends:
// a buffer that grew by a fixed amount each time would copy its bytes once
// per step, and fall behind more the larger the body.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sox/Coding.h"
#include "sox/Pack.h"
#include "sox/PackBuffer.h"

namespace {

constexpr std::size_t kBodyBytes = std::size_t{16} << 20;

// The names the records cycle through: Chinese (UTF-8) and ASCII, of
// several lengths.
const std::array<std::string, 4>& names() {
    static const std::array<std::string, 4> all = {
        "\xE9\xA2\x91\xE9\x81\x93 17",
        "Channel of guild 2048",
        "Lobby",
        "\xE5\xA4\x9C\xE7\x8C\xAB\xE5\xAD\x90\xE9\xA2\x91\xE9\x81\x93 of the night owls",
    };
    return all;
}

// The body pushed field by field through sox::Pack into `buffer`.
std::size_t packFields(PackBuffer& buffer) {
    const auto& texts = names();
    sox::Pack pack(buffer);
    for (uint32_t i = 0; pack.size() < kBodyBytes; ++i) {
        const std::string& name = texts[i % texts.size()];
        pack.push_uint32(10000000u + i * 7u)
            .push_uint32(i % 5000u)
            .push_varstr(name)
            .push_bool(i % 2 == 1)
            .push_uint16(static_cast<uint16_t>(i % 4));
    }
    return pack.size();
}

// The same bytes appended piece by piece to `out`.
std::size_t appendPieces(std::string& out) {
    const auto& texts = names();
    for (uint32_t i = 0; out.size() < kBodyBytes; ++i) {
        const std::string& name = texts[i % texts.size()];
        unsigned char b[4];
        sox::coding::encodeFixed32(b, 10000000u + i * 7u);
        out.append(reinterpret_cast<const char*>(b), 4);
        sox::coding::encodeFixed32(b, i % 5000u);
        out.append(reinterpret_cast<const char*>(b), 4);
        sox::coding::encodeFixed16(b, static_cast<uint16_t>(name.size()));
        out.append(reinterpret_cast<const char*>(b), 2);
        out.append(name);
        const char flag = i % 2 == 1 ? 1 : 0;
        out.append(&flag, 1);
        sox::coding::encodeFixed16(b, static_cast<uint16_t>(i % 4));
        out.append(reinterpret_cast<const char*>(b), 2);
    }
    return out.size();
}

void PackFields(benchmark::State& state) {
    {
        // Both sides make the same bytes.
        PackBuffer buffer;
        packFields(buffer);
        std::string appended;
        appendPieces(appended);
        if (std::string(buffer.data(), buffer.size()) != appended) state.SkipWithError("the bytes differ");
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        PackBuffer buffer;
        bytes = packFields(buffer);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void StringAppend(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        bytes = appendPieces(out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(PackFields)->Name("Wire/Pack16MiB/sox_pack")->Unit(benchmark::kMillisecond);
BENCHMARK(StringAppend)->Name("Wire/Pack16MiB/string_append")->Unit(benchmark::kMillisecond);

}  // namespace
