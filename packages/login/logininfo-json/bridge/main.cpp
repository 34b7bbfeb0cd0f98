// logininfo-json: the JSON client as a command line, for a program that
// cannot call C but can run one (Node, a shell). Reads one object a line on
// standard input and hands it to logininfo_json_send; a line whose object
// has "@execute": true goes to logininfo_json_execute instead and its answer
// is written at once. Every object the client gives is written to standard
// output as one line. At the end of the input the answers to every line are
// written and the client is destroyed. The bridge learns that end through
// the client's outbox, so a configuration whose "maxOutboxBytes" is below
// linfobridge::kMinOutboxBytes is refused.
//
// Standard output is the channel to the application and carries every
// object whole: with "backend": "transport", the "request" objects marked
// "secret": true hold the credential in their body, which the application's
// transport sends to the server. A copy for a person (--trace) hides it.
//
// The process's log lines (the module's) go nowhere unless --log (or the
// configuration's "log") asks for them.
//
//   logininfo-json [OPTIONS] [CONFIG_JSON]     the configuration, {} when absent
//   logininfo-json --version | --help
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BridgeLoop.h"
#include "logininfo/Version.h"
#include "logininfo/json_client.h"
#include "protocol/LInfoWipe.h"

namespace {

// The configuration is read with strings that give their memory back
// zeroed, as the client reads it: it may hold the credential.
using WipedString = std::basic_string<char, std::char_traits<char>, linfo::WipingAllocator<char>>;
using Config = nlohmann::basic_json<std::map, std::vector, WipedString>;

constexpr const char* kLogLevels[] = {"off", "error", "warning", "info", "debug"};

// --log LEVEL[:TO] as the configuration's "log"; empty when it is not one.
std::optional<Config> logSetting(const std::string& option) {
    const std::size_t colon = option.find(':');
    const std::string level = option.substr(0, colon);
    const std::string to = colon == std::string::npos ? "stderr" : option.substr(colon + 1);
    if (std::find(std::begin(kLogLevels), std::end(kLogLevels), level) == std::end(kLogLevels)) return std::nullopt;
    if (to != "stderr" && to != "objects") return std::nullopt;
    return Config{{"level", level}, {"to", to}};
}

// The configuration's "maxOutboxBytes" when it is a whole number, as the
// client reads one (a number, or a decimal string); none for any other
// value, which the client refuses itself.
std::optional<uint64_t> outboxBudget(const Config& config) {
    if (!config.is_object()) return std::nullopt;
    auto it = config.find("maxOutboxBytes");
    if (it == config.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (d >= 0 && d <= 0x1p53 && d == std::floor(d)) return static_cast<uint64_t>(d);
        return std::nullopt;
    }
    if (it->is_string()) {
        const WipedString& s = it->get_ref<const WipedString&>();
        if (s.empty() || s.size() > 16 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(std::string(s.data(), s.size()));
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "The JSON client as a command line: one object a line on standard input, each object the client gives "
        "as one line on standard output; a line with \"@execute\": true is executed and answered at once. "
        "Standard output carries every object whole, the credential in the body of a request marked "
        "\"secret\": true (transport back end); --trace hides it. Give the credential with a \"setSession\" "
        "line rather than in CONFIG_JSON, which other users may read in the process list.",
        "logininfo-json"};
    std::string config = "{}";
    linfobridge::Options options;
    std::string tracePath;
    app.add_option("config", config, "the client's configuration, a JSON object (default {})");
    app.add_option("--max-line-bytes", options.maxLineBytes,
                   "the longest line taken; a longer one is skipped and answered with an error")
        ->check(CLI::Range(std::size_t{1}, options.maxLineBytes))
        ->default_val(options.maxLineBytes);
    app.add_option("--max-depth", options.maxDepth,
                   "how deep a line's values may nest; a deeper line is answered with an error")
        ->check(CLI::Range(1, linfobridge::kMaxDepth))
        ->default_val(options.maxDepth);
    app.add_option("--trace", tracePath,
                   "also write every line written to this file, the body of a request marked \"secret\" hidden");
    std::string logOption;
    app.add_option("--log", logOption,
                   "the module's log lines at LEVEL (off, error, warning, info or debug; every line of the module "
                   "is of level error, so any level but off takes them all) to standard error, or with :objects as "
                   "{\"@type\":\"log\"} lines on standard output; the configuration's \"log\" in short. "
                   "Default: none")
        ->type_name("LEVEL[:stderr|objects]")
        ->check(CLI::Validator(
            [](std::string& value) {
                return logSetting(value) ? std::string()
                                         : std::string(
                                               "expected LEVEL[:stderr|objects], LEVEL off, error, warning, "
                                               "info or debug");
            },
            "", "log"));
    app.set_version_flag("--version", "logininfo-json " LOGININFO_VERSION_STRING);
    CLI11_PARSE(app, argc, argv);

    std::ofstream trace;
    if (!tracePath.empty()) {
        trace.open(tracePath, std::ios::out | std::ios::trunc);
        if (!trace) {
            std::fprintf(stderr, "logininfo-json: cannot write the trace %s\n", tracePath.c_str());
            return 1;
        }
    }
    {
        // Read for what the bridge checks itself; a configuration that is
        // not a JSON object is the client's to refuse.
        Config parsed = Config::parse(config, nullptr, false);
        if (auto budget = outboxBudget(parsed); budget && *budget >= 1 && *budget < linfobridge::kMinOutboxBytes) {
            std::fprintf(stderr,
                         "logininfo-json: field 'maxOutboxBytes': the bridge needs at least %zu bytes (it learns "
                         "through the outbox that every line is answered)\n",
                         linfobridge::kMinOutboxBytes);
            return 1;
        }
        // --log goes into the configuration, when it is an object.
        if (!logOption.empty() && parsed.is_object()) {
            if (parsed.contains("log")) {
                std::fprintf(stderr,
                             "logininfo-json: --log and the configuration's \"log\" both set the log: give one\n");
                return 1;
            }
            parsed["log"] = *logSetting(logOption);
            WipedString merged = parsed.dump();
            linfo::wipe(config);
            config.assign(merged.data(), merged.size());
        }
    }
    logininfo_json_client* client = logininfo_json_create(config.c_str());
    linfo::wipe(config);
    if (!client) {
        std::fprintf(stderr, "logininfo-json: %s\n", logininfo_json_execute(nullptr, R"({"@type":"lastError"})"));
        return 1;
    }
    struct Destroy {
        logininfo_json_client* client;
        ~Destroy() { logininfo_json_destroy(client); }
    } destroy{client};
    linfobridge::run(
        client, options,
        [](char* buffer, std::size_t size) -> std::size_t {
            for (;;) {
                ssize_t n = ::read(STDIN_FILENO, buffer, size);
                if (n >= 0) return static_cast<std::size_t>(n);
                if (errno != EINTR) return 0;
            }
        },
        [&trace](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            if (trace.is_open()) trace << linfobridge::redacted(line) << '\n' << std::flush;
        });
    return 0;
}
