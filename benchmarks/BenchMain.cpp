// The benchmark suite's main: runs the benchmarks as Google Benchmark's own
// main does, prints them as its console reporter does, and ends with the
// comparisons and goals, each a ratio of two benchmarks of this same run
// (their medians when the run has repetitions).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <ostream>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Sample {
    double ns = 0;  // per iteration: CPU time, or the manual time where the benchmark sets it
    bool median = false;
    std::map<std::string, double> counters;
};

double nanosPer(benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return 1.0;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
    }
    return 1.0;
}

class ComparingReporter final : public benchmark::ConsoleReporter {
public:
    explicit ComparingReporter(OutputOptions options) : ConsoleReporter(options) {}

    bool ReportContext(const Context& context) override { return ConsoleReporter::ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !isMedian) continue;
            const std::string name = run.run_name.str();
            Sample& s = m_samples[name];
            if (s.median && !isMedian) continue;
            const bool manual = name.size() >= 12 && name.compare(name.size() - 12, 12, "/manual_time") == 0;
            const double t = manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            s.ns = t * nanosPer(run.time_unit);
            s.median = isMedian;
            s.counters.clear();
            for (const auto& [key, counter] : run.counters) s.counters[key] = counter.value;
            m_repetitions = run.repetitions;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        std::fflush(out);
        GetOutputStream().flush();
        std::fprintf(out, "\nComparisons: ratios of two benchmarks of this run (%s, CPU time per iteration)\n",
                     m_repetitions > 1 ? ("medians of " + std::to_string(m_repetitions) + " repetitions").c_str()
                                       : "one repetition each");
        std::fprintf(out, "%-66s %12s %10s  %s\n", "comparison", "value", "goal", "");
        if (any("Wire/")) wire(out);
        if (any("Store/")) store(out);
        if (any("Dispatch/")) dispatch(out);
        if (any("Compression/") || any("Login/")) compression(out);
        std::fprintf(out, "\nGoals met: %d of %d%s\n", m_met, m_goals,
                     m_missingGoals ? " (some goals had no figures)" : "");
        std::fflush(out);
    }

private:
    // Whether any benchmark of the run starts with `prefix`.
    bool any(const std::string& prefix) const {
        auto it = m_samples.lower_bound(prefix);
        return it != m_samples.end() && it->first.compare(0, prefix.size(), prefix) == 0;
    }

    std::optional<double> ns(const std::string& name) const {
        auto it = m_samples.find(name);
        if (it == m_samples.end()) return std::nullopt;
        return it->second.ns;
    }

    // A row: `value` with its unit, and a goal "<op> threshold" when given.
    void row(std::FILE* out, const std::string& what, std::optional<double> value, const char* unit,
             const char* op = nullptr, double threshold = 0) {
        char text[32] = "n/a";
        if (value) std::snprintf(text, sizeof text, "%.3g%s", *value, unit);
        char goal[32] = "";
        const char* verdict = "";
        if (op) {
            ++m_goals;
            std::snprintf(goal, sizeof goal, "%s %.3g%s", op, threshold, unit);
            if (!value) {
                verdict = "no figure";
                ++m_missingGoals;
            } else {
                const bool met = std::string(op) == ">=" ? *value >= threshold : *value <= threshold;
                verdict = met ? "met" : "MISSED";
                if (met) ++m_met;
            }
        }
        std::fprintf(out, "%-66s %12s %10s  %s\n", what.c_str(), text, goal, verdict);
    }

    // How many times faster `fast` runs than `slow`.
    std::optional<double> speedup(const std::string& slow, const std::string& fast) const {
        auto s = ns(slow);
        auto f = ns(fast);
        if (!s || !f || *f <= 0) return std::nullopt;
        return *s / *f;
    }

    void wire(std::FILE* out) {
        std::fprintf(out, "Wire\n");
        for (const char* msg : {"FavList1000", "PropSet64"}) {
            const std::string base = std::string("Wire/") + msg + "/";
            const bool fav = std::string(msg) == "FavList1000";
            const std::string label = fav ? "  favourite list, 1,000 entries: " : "  property set, 64 keys: ";
            row(out, label + "decode, protobuf time / linfowire time",
                speedup(base + "decode/protobuf", base + "decode/linfowire"), "x", fav ? ">=" : nullptr, 1.5);
            row(out, label + "decode, share of memcpy's speed",
                speedup(base + "memcpy", base + "decode/linfowire"), "");
            row(out, label + "decode into a reused message, protobuf / linfowire",
                speedup(base + "decode_into_reused/protobuf", base + "decode_into_reused/linfowire"), "x");
            row(out, label + "encode, protobuf time / linfowire time",
                speedup(base + "encode/protobuf", base + "encode/linfowire"), "x", fav ? ">=" : nullptr, 1.0);
            row(out, label + "encode, share of memcpy's speed",
                speedup(base + "memcpy", base + "encode/linfowire"), "");
        }
    }

    void store(std::FILE* out) {
        std::fprintf(out, "Store\n");
        for (const char* n : {"10", "1000", "100000"}) {
            row(out, std::string("  favourite sync of ") + n + " entries: SQLite time / module time",
                speedup(std::string("Store/FavouriteSync/sqlite/") + n, std::string("Store/FavouriteSync/module/") + n),
                "x", ">=", 5.0);
        }
        auto perEntry = [&](const char* n, double entries) -> std::optional<double> {
            auto t = ns(std::string("Store/FavouriteSync/module/") + n);
            if (!t) return std::nullopt;
            return *t / entries;
        };
        row(out, "  module: ns per entry at 1,000", perEntry("1000", 1000), " ns");
        row(out, "  module: ns per entry at 100,000", perEntry("100000", 100000), " ns");
        std::optional<double> growth;
        if (auto a = perEntry("1000", 1000), b = perEntry("100000", 100000); a && b) growth = *b / *a;
        row(out, "  module: cost per entry at 100,000 / at 1,000", growth, "x", "<=", 1.3);
        for (const char* n : {"1000", "100000"}) {
            row(out, std::string("  entries not sorted by sid, ") + n + ": SQLite time / module time",
                speedup(std::string("Store/FavouriteSyncShuffled/sqlite/") + n,
                        std::string("Store/FavouriteSyncShuffled/module/") + n),
                "x");
        }
        std::optional<double> shuffledGrowth;
        auto a = ns("Store/FavouriteSyncShuffled/module/1000");
        auto b = ns("Store/FavouriteSyncShuffled/module/100000");
        if (a && b) shuffledGrowth = (*b / 100000.0) / (*a / 1000.0);
        row(out, "  entries not sorted by sid: module cost per entry at 100,000 / at 1,000", shuffledGrowth, "x");
    }

    void dispatch(std::FILE* out) {
        std::fprintf(out, "Dispatch\n");
        for (const char* packet : {"SessionInfo", "ApplyRes"}) {
            const std::string base = std::string("Dispatch/") + packet + "/";
            const bool goal = std::string(packet) == "SessionInfo";
            const std::string label = goal ? "  session information (18183, 100-byte property set): "
                                           : "  application result (78339, 8-byte body): ";
            auto decode = ns(base + "decode");
            for (const char* mode : {"log_off", "log_on"}) {
                auto whole = ns(base + "onResponse/" + mode);
                std::optional<double> frame;
                if (whole && decode) frame = *whole - *decode;
                const bool off = std::string(mode) == "log_off";
                row(out, label + "frame ns per packet, " + (off ? "logging disabled" : "logging enabled"), frame,
                    " ns");
                std::optional<double> share;
                if (frame && decode && *decode > 0) share = *frame / *decode;
                row(out, label + "frame / decode, " + (off ? "logging disabled" : "logging enabled"), share, "x",
                    goal && off ? "<=" : nullptr, 1.0);
            }
        }
    }

    void compression(std::FILE* out) {
        std::fprintf(out, "Compression and login\n");
        const std::string base = "Compression/ComponentInfo1MiB/";
        row(out, "  component information, 1 MiB: unmarshal, share of zlib's speed",
            speedup(base + "zlib_uncompress", base + "unmarshal"), "");
        row(out, "  component information, 1 MiB: onResponse, share of zlib's speed",
            speedup(base + "zlib_uncompress", base + "onResponse"), "");
        auto login = ns("Login/state5_to_last_request/manual_time");
        std::optional<double> us;
        if (login) us = *login / 1000.0;
        row(out, "  login, state 5 to the last request", us, " us");
    }

    std::map<std::string, Sample> m_samples;
    int64_t m_repetitions = 1;
    int m_goals = 0;
    int m_met = 0;
    int m_missingGoals = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ComparingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                     : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
