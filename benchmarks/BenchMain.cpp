// The benchmark suite's main: runs the benchmarks as Google Benchmark's own
// main does, prints them as its console reporter does, and ends with the
// comparisons and goals, each a ratio of two benchmarks of this same run
// (their medians when the run has repetitions).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects the figures of a benchmark run while the console reporter prints them, then prints a
// table of ratios judged against goals. ReportRuns files each accepted result under its plain
// name, in nanoseconds, and Finalize hands those samples to one section function per group of
// benchmarks. The sections look figures up by name and pass optional values to row, so a benchmark
// that did not run shows as "n/a" instead of stopping the report. Since row also counts the goals,
// the totals line has to come after the sections. Means and standard deviations are kept apart and
// feed only the closing note on spread.
struct Sample {
    double ns = 0;  // per iteration: CPU time, or the manual time where the benchmark sets it
    bool median = false;
    std::map<std::string, double> counters;
};

// The mean and standard deviation of a benchmark's repetitions.
struct Spread {
    // Mean and deviation stay in the benchmark's own time unit, unlike Sample::ns, because only
    // their quotient is used and the unit cancels.
    double mean = 0;
    double stddev = 0;
    // Mean and deviation arrive as two separate runs, so each has its own flag; spread() skips an
    // entry until both are set.
    bool hasMean = false;
    bool hasStddev = false;
};

// The factor that turns a time in the given unit into nanoseconds: a run reported as 250 in
// microseconds becomes 250 * 1e3 = 250000 ns. Without it, benchmarks registered with different
// units could not be divided by one another.
double nanosPer(benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return 1.0;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kSecond:
            return 1e9;
    }
    return 1.0;
}

class ComparingReporter final : public benchmark::ConsoleReporter {
public:
    explicit ComparingReporter(OutputOptions options) : ConsoleReporter(options) {}

    bool ReportContext(const Context& context) override { return ConsoleReporter::ReportContext(context); }

    // Prints first through the base class, then records. Repetitions and their aggregates share
    // one run name, so they meet under one key here and the rules below decide which figure stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A run that failed leaves no sample, so the rows that need it print "n/a" instead of
            // a ratio built on a meaningless time.
            if (run.error_occurred) continue;
            const std::string name = plainName(run.run_name.str());
            // 12 is the length of "/manual_time". The size test comes first because the
            // subtraction is unsigned and would wrap for a shorter name.
            const bool manual = name.size() >= 12 && name.compare(name.size() - 12, 12, "/manual_time") == 0;
            const double t = manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            // These two aggregates go to m_spreads and must not reach m_samples, where a standard
            // deviation would be taken for the benchmark's time.
            if (run.run_type == Run::RT_Aggregate && (run.aggregate_name == "mean" || run.aggregate_name == "stddev")) {
                Spread& spread = m_spreads[name];
                if (run.aggregate_name == "mean") {
                    spread.mean = t;
                    spread.hasMean = true;
                } else {
                    spread.stddev = t;
                    spread.hasStddev = true;
                }
                continue;
            }
            const bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Other aggregates, such as the coefficient of variation, are neither a time to
            // compare nor needed by spread().
            if (run.run_type == Run::RT_Aggregate && !isMedian) continue;
            Sample& s = m_samples[name];
            // A median, once stored, is not replaced by a single repetition. Until a median
            // arrives, each repetition overwrites the one before it, so without aggregates the
            // last one counts.
            if (s.median && !isMedian) continue;
            s.ns = t * nanosPer(run.time_unit);
            s.median = isMedian;
            // The sample may already hold an earlier repetition's counters; clearing them keeps
            // the time and the counters from the same run.
            s.counters.clear();
            for (const auto& [key, counter] : run.counters) s.counters[key] = counter.value;
            // One value serves the whole report: the heading states the repetitions of the last
            // run stored here.
            m_repetitions = run.repetitions;
        }
    }

    // Runs after the last benchmark, when the samples are complete.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        std::fflush(out);
        // The base reporter writes through a C++ stream and the table through stdio. Flushing both
        // first keeps the comparisons below the benchmark lines when the two are buffered
        // separately.
        GetOutputStream().flush();
        // The string built for the heading is a temporary that lives until the end of this full
        // expression, so its c_str() stays valid during the call. Moving that pointer into a
        // variable first would leave it dangling.
        std::fprintf(out, "\nComparisons: ratios of two benchmarks of this run (%s, CPU time per iteration)\n",
                     m_repetitions > 1 ? ("medians of " + std::to_string(m_repetitions) + " repetitions").c_str()
                                       : "one repetition each");
        std::fprintf(out, "%-80s %12s %10s  %s\n", "comparison", "value", "goal", "");
        // A section is printed only if a benchmark of its group left a sample, so a filtered run
        // does not count the goals of groups it left out. Within a printed section, absent
        // benchmarks do count as goals without figures.
        if (any("Wire/")) wire(out);
        if (any("Store/")) store(out);
        if (any("Dispatch/")) dispatch(out);
        if (any("Compression/") || any("Login/")) compression(out);
        // m_goals is the sum of goals met, goals not met and goals without a figure, so the first
        // number can fall short without a measured failure.
        std::fprintf(out, "\nGoals met: %d of %d%s\n", m_met, m_goals,
                     m_missingGoals ? " (some goals had no figures)" : "");
        spread(out);
        std::fflush(out);
    }

private:
    // A benchmark's name without the "/min_time:S", "/iterations:N" and
    // "/repeats:N" that its own settings add, so that the comparisons name
    // it the same way whatever the run's flags.
    static std::string plainName(std::string name) {
        for (const char* tag : {"/min_time:", "/iterations:", "/repeats:"}) {
            const std::size_t at = name.find(tag);
            if (at == std::string::npos) continue;
            // The search starts one past the tag's own slash, which it would otherwise find again
            // and erase nothing.
            std::size_t end = name.find('/', at + 1);
            name.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        return name;
    }

    // Whether any benchmark of the run starts with `prefix`.
    bool any(const std::string& prefix) const {
        auto it = m_samples.lower_bound(prefix);
        return it != m_samples.end() && it->first.compare(0, prefix.size(), prefix) == 0;
    }

    // An absent name gives an empty optional rather than zero, which ratio() and row() pass on as
    // a missing figure.
    std::optional<double> ns(const std::string& name) const {
        auto it = m_samples.find(name);
        if (it == m_samples.end()) return std::nullopt;
        return it->second.ns;
    }

    // A row: `value` with its unit, and a goal "<op> threshold" when given.
    void row(std::FILE* out, const std::string& what, std::optional<double> value, const char* unit,
             const char* op = nullptr, double threshold = 0) {
        char text[32] = "n/a";
        // Three significant digits: 2.496 prints as 2.5, and 1234 prints as 1.23e+03.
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
                // The unrounded value is compared, so 2.496 shows as "2.5x" yet does not meet ">=
                // 2.5". An operator other than ">=" is treated as "<=".
                const bool met = std::string(op) == ">=" ? *value >= threshold : *value <= threshold;
                verdict = met ? "met" : "not met";
                if (met) ++m_met;
            }
        }
        std::fprintf(out, "%-80s %12s %10s  %s\n", what.c_str(), text, goal, verdict);
    }

    // The fastest of several benchmarks (the peer at its best).
    std::optional<double> best(std::initializer_list<std::string> names) const {
        std::optional<double> b;
        for (const std::string& n : names) {
            if (auto t = ns(n); t && (!b || *t < *b)) b = t;
        }
        return b;
    }

    // Empty if either side is missing or the divisor is not positive, so no row shows an infinite
    // ratio. 500 ns over 200 ns gives 2.5.
    static std::optional<double> ratio(std::optional<double> slow, std::optional<double> fast) {
        if (!slow || !fast || *fast <= 0) return std::nullopt;
        return *slow / *fast;
    }

    // How many times faster `fast` runs than `slow`.
    std::optional<double> speedup(const std::string& slow, const std::string& fast) const {
        return ratio(ns(slow), ns(fast));
    }

    // The value is returned as the benchmark reported it, without conversion; a missing benchmark
    // and a missing key both give an empty result.
    std::optional<double> counter(const std::string& name, const std::string& key) const {
        auto it = m_samples.find(name);
        if (it == m_samples.end()) return std::nullopt;
        auto c = it->second.counters.find(key);
        if (c == it->second.counters.end()) return std::nullopt;
        return c->second;
    }

    void wire(std::FILE* out) {
        std::fprintf(out, "Wire\n");
        {
            const std::string base = "Wire/FavList1000/";
            const std::string label = "  favourite list of 1,000: ";
            // The divisor of most decode rows below; the in-place and reused-message rows divide
            // by their own benchmarks, so that like is compared with like.
            const std::string mod = base + "decode/linfowire";
            // Protocol Buffers at its fastest for a packet: whichever of its
            // forms (a message on the heap, in an arena of its own, in an
            // arena over a kept block, or one message parsed into again and
            // again), each with its numbers as varints or as fixed32.
            const std::string heap = base + "decode/protobuf";
            const std::string arena = base + "decode/protobuf_arena";
            const std::string block = base + "decode/protobuf_arena_block";
            const std::string reused = base + "decode_into_reused/protobuf";
            const std::string fixedArena = base + "decode/protobuf_fixed32_arena";
            const std::string fixedBlock = base + "decode/protobuf_fixed32_arena_block";
            const std::string fixedReused = base + "decode_into_reused/protobuf_fixed32";
            row(out, label + "decode, protobuf (heap) / linfowire", speedup(heap, mod), "x");
            row(out, label + "decode, protobuf (arena per packet, best form) / linfowire",
                ratio(best({arena, fixedArena}), ns(mod)), "x");
            row(out, label + "decode, protobuf (arena over a kept block, best form) / linfowire",
                ratio(best({block, fixedBlock}), ns(mod)), "x");
            row(out, label + "decode, protobuf (reused message, best form) / linfowire",
                ratio(best({reused, fixedReused}), ns(mod)), "x");
            // The goal is set against the quickest of the seven forms, the hardest case: with
            // forms between 300 and 900 ns and 100 ns here, the ratio is 300 / 100 = 3, which
            // meets 2.5.
            row(out, label + "decode, protobuf (fastest of every form) / linfowire",
                ratio(best({heap, arena, block, reused, fixedArena, fixedBlock, fixedReused}), ns(mod)), "x",
                ">=", 2.5);
            row(out, label + "decode in place, as the module reads it for the store: protobuf (fastest) / linfowire",
                ratio(best({heap, arena, block, reused, fixedArena, fixedBlock, fixedReused}),
                      ns(base + "decode/linfowire_in_place")),
                "x");
            // memcpy goes first, which turns the ratio into a share: 50 ns for memcpy and 500 ns
            // for the decode give 0.1, a tenth of its speed.
            row(out, label + "decode, share of memcpy's speed", speedup(base + "memcpy", mod), "");
            // The floors: hand-written decoders of the same bytes.
            row(out, label + "decode, linfowire / hand-written decoder, fresh", speedup(mod, base + "floor/hand_fresh"),
                "x", "<=", 1.3);
            row(out, label + "decode, linfowire / zero-copy walk into views", speedup(mod, base + "floor/views"), "x");
            row(out, label + "decode into a reused message, linfowire / hand-written decoder, reused",
                speedup(base + "decode_into_reused/linfowire", base + "floor/hand_reused"), "x");
            row(out, label + "hand-written decoder into UTF-16 entries, fresh / linfowire",
                speedup(base + "floor/utf16_fresh", mod), "x");
            row(out, label + "hand-written decoder into UTF-16 entries, reused / linfowire reused",
                speedup(base + "floor/utf16_reused", base + "decode_into_reused/linfowire"), "x");
            row(out, label + "decode into a reused message, protobuf (best form) / linfowire",
                ratio(best({reused, fixedReused}), ns(base + "decode_into_reused/linfowire")), "x", ">=", 2.5);
            // A threshold of 1.0 asks only that encoding be no slower than the better of the two
            // protobuf encodings.
            row(out, label + "encode, protobuf (best) / linfowire",
                ratio(best({base + "encode/protobuf", base + "encode/protobuf_fixed32"}),
                      ns(base + "encode/linfowire")),
                "x", ">=", 1.0);
            row(out, label + "encode, share of memcpy's speed", speedup(base + "memcpy", base + "encode/linfowire"),
                "");
        }
        {
            const std::string base = "Wire/PropSet64/";
            const std::string label = "  property set of 64 keys: ";
            row(out, label + "decode, protobuf (best form) / linfowire",
                ratio(best({base + "decode/protobuf", base + "decode/protobuf_arena",
                            base + "decode/protobuf_arena_block"}),
                      ns(base + "decode/linfowire")),
                "x", ">=", 1.3);
            row(out, label + "decode into a reused message, protobuf / linfowire",
                speedup(base + "decode_into_reused/protobuf", base + "decode_into_reused/linfowire"), "x");
            row(out, label + "encode, protobuf / linfowire",
                speedup(base + "encode/protobuf", base + "encode/linfowire"), "x", ">=", 1.3);
        }
        {
            // The size comes twice, as the text that ends the benchmark's name and as the divisor,
            // and the two must agree.
            auto perKey = [&](const char* n, double keys) -> std::optional<double> {
                auto t = ns(std::string("Wire/PropSetKeys/decode/linfowire/") + n);
                if (!t) return std::nullopt;
                return *t / keys;
            };
            row(out, "  property set decode: ns per key at 8", perKey("8", 8), " ns");
            row(out, "  property set decode: ns per key at 4,096", perKey("4096", 4096), " ns");
            std::optional<double> growth;
            // Growth is set only if both sizes ran. 800 ns for 8 keys is 100 ns a key and 450,560
            // ns for 4,096 is 110, so growth is 1.1, within the goal of 1.2; a cost that rose with
            // the number of keys would exceed it.
            if (auto a = perKey("8", 8), b = perKey("4096", 4096); a && b) growth = *b / *a;
            row(out, "  property set decode: cost per key at 4,096 / at 8", growth, "x", "<=", 1.2);
        }
        packGrowth(out);
    }

    // Marshalling a large body field by field (benchmarks/wire/PackGrowthBench.cpp).
    void packGrowth(std::FILE* out) {
        const std::string base = "Wire/Pack16MiB/";
        // The Pack time is the dividend, so this is a cost: at most twice the time of the plain
        // append.
        row(out, "  16 MiB pushed field by field: sox::Pack / std::string::append",
            speedup(base + "sox_pack", base + "string_append"), "x", "<=", 2.0);
    }

    void store(std::FILE* out) {
        std::fprintf(out, "Store\n");
        for (const char* n : {"10", "1000", "100000", "1000000"}) {
            const std::string mod = std::string("Store/FavouriteSync/module/") + n;
            const std::string up = std::string("Store/FavouriteSync/sqlite_upsert/") + n;
            const std::string rep = std::string("Store/FavouriteSync/sqlite_replace/") + n;
            row(out, std::string("  favourite sync of ") + n + ": SQLite upsert / module", speedup(up, mod), "x");
            row(out, std::string("  favourite sync of ") + n + ": SQLite delete-all and insert / module",
                speedup(rep, mod), "x");
            // This goal is counted once per size, four in all, so a run limited to one size
            // reports the other three as having no figure.
            row(out, std::string("  favourite sync of ") + n + ": SQLite at its best / module",
                ratio(best({up, rep}), ns(mod)), "x", ">=", 6.0);
        }
        auto perEntry = [&](const std::string& group, const char* n, double entries) -> std::optional<double> {
            auto t = ns("Store/" + group + "/module/" + n);
            if (!t) return std::nullopt;
            return *t / entries;
        };
        for (const char* group : {"FavouriteSync", "FavouriteSyncShuffled"}) {
            // `group` is a char pointer, so it is made a string to compare the text and not the
            // addresses.
            const bool inOrder = std::string(group) == "FavouriteSync";
            const std::string label = inOrder ? "  module, sid order: " : "  module, no order: ";
            row(out, label + "ns per entry at 1,000", perEntry(group, "1000", 1000), " ns");
            row(out, label + "ns per entry at 100,000", perEntry(group, "100000", 100000), " ns");
            row(out, label + "ns per entry at 1,000,000", perEntry(group, "1000000", 1000000), " ns");
            std::optional<double> growth;
            if (auto a = perEntry(group, "1000", 1000), b = perEntry(group, "1000000", 1000000); a && b) {
                growth = *b / *a;
            }
            // 50,000 ns at 1,000 entries is 50 ns each and 58,000,000 ns at 1,000,000 is 58, a
            // growth of 1.16. Entries in no order are allowed slightly more growth than those in
            // sid order.
            row(out, label + "cost per entry at 1,000,000 / at 1,000", growth, "x", "<=", inOrder ? 1.2 : 1.3);
        }
        for (const char* n : {"1000", "1000000"}) {
            const std::string g = "Store/FavouriteSyncReader/";
            // The run with a reader is the dividend, so 1.15 allows the sync to take 15% longer
            // while the rows are held.
            row(out, std::string("  sync of ") + n + ", a reader holding every row across it / none",
                speedup(g + "held/" + n, g + "none/" + n), "x", "<=", 1.15);
            row(out, std::string("  sync of ") + n + ", the reader's taking and letting go timed too / none",
                speedup(g + "held_whole/" + n, g + "none/" + n), "x");
        }
        for (const char* n : {"1000", "100000", "1000000"}) {
            const bool goal = std::string(n) == "1000000";
            // Only the largest size carries a goal; for the others the null operator makes row()
            // ignore the 1.2.
            row(out, std::string("  favourite sync of ") + n + ": module / plain vector of UTF-16 rows",
                speedup(std::string("Store/FavouriteSync/module/") + n,
                        std::string("Store/FavouriteSync/plain_vector/") + n),
                "x", goal ? "<=" : nullptr, 1.2);
        }
        for (const char* n : {"1000", "100000"}) {
            const std::string g = "Store/FavouriteSyncShuffled/";
            row(out, std::string("  no order, ") + n + ": SQLite at its best / module",
                ratio(best({g + "sqlite_upsert/" + n, g + "sqlite_replace/" + n}), ns(g + "module/" + n)), "x");
        }
        for (const char* n : {"100000", "1000000"}) {
            const bool goal = std::string(n) == "1000000";
            // Memory rows read a counter instead of a time, and the bound is in bytes per row.
            row(out, std::string("  memory per favourite row at ") + n + ", module",
                counter(std::string("Store/Memory/module/") + n + "", "bytes_per_row"), " B", goal ? "<=" : nullptr,
                160);
            row(out, std::string("  memory per favourite row at ") + n + ", module, rows copied for a reader",
                counter(std::string("Store/Memory/module_after_reader/") + n, "bytes_per_row"), " B");
            // Reads a second counter of the same benchmark as the row above, so the two figures
            // describe one run.
            row(out,
                std::string("  memory per favourite row at ") + n +
                    ", module, the reader just gone (its copy's blocks kept)",
                counter(std::string("Store/Memory/module_after_reader/") + n, "kept_bytes_per_row"), " B");
            row(out, std::string("  memory per favourite row at ") + n + ", SQLite",
                counter(std::string("Store/Memory/sqlite/") + n + "", "bytes_per_row"), " B");
        }
        hostPacket(out);
    }

    // A host's whole path for an answer (benchmarks/store/HostPacketBench.cpp).
    void hostPacket(std::FILE* out) {
        const std::string base = "Store/HostPacket/";
        // The packet built from the received bytes and freed, per answer.
        const std::string label = "  favourite sync of 1000000, a packet per answer: ";
        // The prebuilt packet is the baseline, so what exceeds 1 is the cost of building and
        // freeing a packet per answer; the goal allows 10%.
        row(out, label + "borrowing the bytes / prebuilt",
            speedup(base + "borrowed/1000000", base + "prebuilt/1000000"), "x", "<=", 1.1);
        row(out, label + "copying the bytes / prebuilt", speedup(base + "copied/1000000", base + "prebuilt/1000000"),
            "x");
    }

    void dispatch(std::FILE* out) {
        std::fprintf(out, "Dispatch\n");
        {
            const std::string base = "Dispatch/SessionInfo/";
            const std::string label = "  18183 (session information, 100 bytes): ";
            auto decode = ns(base + "decode");
            for (const char* mode : {"log_off", "log_on"}) {
                auto whole = ns(base + "onResponse/" + mode);
                std::optional<double> frame;
                // The frame is not measured directly but found by subtraction: 900 ns for the
                // whole path less 500 ns of decoding leaves 400 ns.
                if (whole && decode) frame = *whole - *decode;
                const bool off = std::string(mode) == "log_off";
                const std::string how = off ? "logging disabled" : "logging enabled";
                row(out, label + "frame ns per packet, " + how, frame, " ns");
                std::optional<double> share;
                if (frame && decode && *decode > 0) share = *frame / *decode;
                // With those numbers the share is 400 / 500 = 0.8, within the goal of 1. Only the
                // run without logging is held to it.
                row(out, label + "frame / decode, " + how, share, "x", off ? "<=" : nullptr, 1.0);
            }
        }
        {
            const std::string base = "Dispatch/ApplyRes/";
            const std::string label = "  78339 (application result, 8 bytes): ";
            // Printed as an absolute time because it divides each onResponse row below, and shows
            // how large the unit of those ratios is.
            row(out, label + "floor (URI, lookup among the registered URIs, handler, unmarshal, event, postEvent)",
                ns(base + "floor"), " ns");
            row(out, label + "onResponse / floor, logging disabled, a sink of enabled lines only",
                speedup(base + "onResponse/log_off", base + "floor"), "x", "<=", 2.0);
            row(out, label + "onResponse / floor, logging disabled, a sink set with SetLogSink's default",
                speedup(base + "onResponse/log_off_default_sink", base + "floor"), "x", "<=", 2.0);
            row(out, label + "onResponse / floor, logging disabled, no sink (standard error)",
                speedup(base + "onResponse/log_off_no_sink", base + "floor"), "x", "<=", 2.0);
            // With logging on, the lines are actually built, hence a much looser bound than the
            // 2.0 used with logging off.
            row(out, label + "onResponse / floor, logging enabled", speedup(base + "onResponse/log_on", base + "floor"),
                "x", "<=", 8.0);
            row(out, label + "onResponse / floor, logging disabled, a sink handed every line (two calls a packet)",
                speedup(base + "onResponse/log_off_every_line", base + "floor"), "x");
        }
    }

    // Runs if either group has samples, so the rows of the other may print "n/a". No row here has
    // a goal, so the totals are unaffected.
    void compression(std::FILE* out) {
        std::fprintf(out, "Compression and login\n");
        const std::string base = "Compression/ComponentInfo1MiB/";
        row(out, "  component information, 1 MiB: unmarshal, share of zlib's speed",
            speedup(base + "zlib_uncompress", base + "unmarshal"), "");
        row(out, "  component information, 1 MiB: onResponse, share of zlib's speed",
            speedup(base + "zlib_uncompress", base + "onResponse"), "");
        // The name keeps the "/manual_time" suffix that UseManualTime adds, and must match it
        // exactly. The sample is in nanoseconds whatever unit the benchmark was registered with,
        // hence the division by 1000 for microseconds.
        auto login = ns("Login/state5_to_last_request/manual_time");
        std::optional<double> us;
        if (login) us = *login / 1000.0;
        row(out, "  login, state 5 to the last request", us, " us");
    }

    // How much the repetitions varied: a busy machine moves the figures of
    // a run more than a change of the code would, and a ratio near its goal
    // may then fall either way. Names the benchmarks that varied most.
    void spread(std::FILE* out) const {
        constexpr double kWide = 0.10;
        std::vector<std::pair<double, std::string>> wide;
        std::size_t measured = 0;
        for (const auto& [name, s] : m_spreads) {
            // Needs both figures and a positive mean to divide by; an entry with only one of them
            // is not counted as measured.
            if (!s.hasMean || !s.hasStddev || s.mean <= 0) continue;
            ++measured;
            // The deviation as a fraction of the mean: 30 over 200 is 0.15, above the 0.10 limit,
            // and is listed as 15.0%.
            const double cv = s.stddev / s.mean;
            if (cv > kWide) wide.emplace_back(cv, name);
        }
        // Without repetitions there are no means or deviations, and the note is left out instead
        // of claiming that nothing varied.
        if (measured == 0) return;
        // Widest first, since only the first five are listed while the line above them gives the
        // full count.
        std::sort(wide.begin(), wide.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::fprintf(out, "Spread: %zu of %zu benchmarks varied by more than %.0f%% between repetitions%s\n",
                     wide.size(), measured, kWide * 100, wide.empty() ? "" : " (the machine was busy; the most:)");
        for (std::size_t i = 0; i < wide.size() && i < 5; ++i) {
            std::fprintf(out, "  %-78s %12.1f%%\n", wide[i].second.c_str(), wide[i].first * 100);
        }
    }

    // Keyed by plainName's result. The map must stay ordered, because any() finds a prefix with
    // lower_bound.
    std::map<std::string, Sample> m_samples;
    std::map<std::string, Spread> m_spreads;
    int64_t m_repetitions = 1;
    int m_goals = 0;
    int m_met = 0;
    int m_missingGoals = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so what is left is a mistyped or
    // unknown argument, and the run stops before measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colour codes are written only to a terminal, so output sent to a file or a pipe stays plain
    // text.
    ComparingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                     : benchmark::ConsoleReporter::OO_None);
    // The library calls the reporter's ReportRuns as results arrive and Finalize at the end, so
    // the comparisons are printed inside this call. Goals that are not met do not change the exit
    // status.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
