// logininfo-sim: the login-info module end to end on one machine. A
// reference host loads liblogininfo.so as a real host does, a back-end
// emulator answers it, and scenario files drive both and check the results.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "info/InstalledModule.h"
#include "DemoScenario.h"
#include "logininfo/emulator.h"
#include "emulator/HexText.h"
#include "emulator/NumberText.h"
#include "ScenarioRunner.h"
#include "ScenarioSource.h"
#include "SessionPage.h"
#include "SessionRecord.h"
#include "SimHost.h"
#include "Transcript.h"
#include "ValueParser.h"
#include "protocol/LInfoMessageCatalog.h"
#include "info/ElfExports.h"
#include "logininfo/Version.h"
#include "ValueText.h"
#include "WireEncode.h"
#include "sox/Inflater.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "sox/Value.h"
#ifdef LINFO_SIM_SERVE
#include "ServeServer.h"
#endif

namespace {

// Exit codes, the same for every subcommand (the --help footer and
// docs/sim.md list them).
constexpr int kExitPassed = 0;  // every expectation passed (or the command did its work)
constexpr int kExitFailed = 1;  // an expectation failed
constexpr int kExitUsage = 2;   // a usage or input error: the message is on standard error

const char* const kExitCodes =
    "Exit codes: 0 all passed, 1 an expectation failed, 2 a usage or input error\n"
    "(bad arguments, a file that cannot be read, a step that cannot be read or run,\n"
    "a module or state that cannot be loaded); errors go to standard error.";

// A usage or input error of the tool itself, reported on standard error.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The most value tree that decode builds for one message before it is
// written as text: about 2.4 million list items. A body past it (a
// compressed section inflating to millions of numbers) is not shown.
constexpr std::size_t kMaxDecodeTreeBytes = std::size_t{256} << 20;

linfo::emulator::Emulator makeEmulator(const std::string& state) {
    return state.empty() ? linfo::emulator::Emulator() : linfo::emulator::Emulator::fromJsonFile(state);
}

// The bounds of decode: how much text it prints, how far a compressed
// section of the body may inflate.
struct DecodeLimits {
    // 16 MiB of text: far more than a person reads, and a bound on what is
    // built to print it.
    std::size_t maxOutputBytes = std::size_t{16} << 20;
    // 4 MiB: ten times the largest answer the back end sends (a component
    // listing of a few hundred KiB). Each inflated byte can become a
    // number of a list, a node of the tree the text is written from, some
    // thirty times its size in memory; the module's own budget is 64 MiB.
    std::size_t maxInflateBytes = std::size_t{4} << 20;
    // The most the command line may set the output to: the text is built
    // before it is printed.
    static constexpr std::size_t kMostOutputBytes = std::size_t{256} << 20;
};

int decode(const std::string& uriText, const std::string& hex, bool requestSide, bool responseSide, bool wide,
           const DecodeLimits& limits) {
    uint32_t uri = 0;
    std::string body;
    try {
        uri = static_cast<uint32_t>(NumberText::parse(uriText, 0xFFFFFFFFu, "a URI"));
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("decode: ") + e.what());
    }
    try {
        body = HexText::decode(hex);
    } catch (const std::invalid_argument& e) {
        throw UsageError("decode: the body is not hex: " + std::string(e.what()));
    }
    sox::zip::setInflateBudget(limits.maxInflateBytes);
    const auto& catalog = LInfoMessageCatalog::instance();
    bool any = false;
    bool decoded = false;
    bool cut = false;
    std::size_t printed = 0;
    auto one = [&](const char* direction, const LInfoMessageCatalog::Entry* entry) {
        if (!entry) return;
        any = true;
        auto message = entry->make();
        const std::string what = std::string(direction) + " " + std::to_string(uri) + " " + entry->name;
        try {
            sox::Unpack unpack(body.data(), body.size());
            message->unmarshal(unpack);
            const std::string lead = what + " ";
            const std::string leftOver = unpack.remaining() == 0 ? std::string()
                                                                 : "  " + std::to_string(unpack.remaining()) +
                                                                       " bytes left over after the last field\n";
            // What the fields may take of the budget: the rest of the line
            // and the note after it are counted too.
            const std::size_t around = printed + lead.size() + 1 + leftOver.size();
            sox::Value value;
            {
                sox::ValueBudget tree(kMaxDecodeTreeBytes);
                value = message->toValue();
            }
            std::optional<std::string> fields =
                ValueText::flatWithin(value, wide, around < limits.maxOutputBytes ? limits.maxOutputBytes - around : 0);
            if (!fields) {
                std::fprintf(stderr,
                             "logininfo-sim: %s: its text would pass --max-output-bytes (%s bytes); nothing of it "
                             "is printed\n",
                             what.c_str(), ValueText::grouped(limits.maxOutputBytes).c_str());
                cut = true;
                return;
            }
            const std::string text = lead + *fields + "\n" + leftOver;
            std::fwrite(text.data(), 1, text.size(), stdout);
            printed += text.size();
            decoded = true;
        } catch (const sox::PacketError& e) {
            const bool overBudget = std::string_view(e.what()) == sox::zip::kOverBudget;
            std::fprintf(stderr, "logininfo-sim: %s: cannot be decoded: %s%s\n", what.c_str(), e.what(),
                         overBudget ? (" (a compressed section may inflate to at most " +
                                       ValueText::grouped(limits.maxInflateBytes) + " bytes: --max-inflate-bytes)")
                                          .c_str()
                                    : "");
        } catch (const sox::ValueTooLarge& e) {
            std::fprintf(stderr, "logininfo-sim: %s: cannot be shown: %s\n", what.c_str(), e.what());
            cut = true;
        }
    };
    if (!responseSide || requestSide) one("request", catalog.request(uri));
    if (!requestSide || responseSide) one("response", catalog.response(uri));
    if (!any) throw UsageError("decode: no message is known for URI " + std::to_string(uri));
    return decoded && !cut ? kExitPassed : kExitUsage;
}

// The first word on the command line that is not an option (nor the value
// of --module) must be a subcommand: CLI11 alone would only say that one is
// required.
void checkSubcommand(int argc, char** argv, const CLI::App& app) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The path after --module is a word without a dash and would be taken for the subcommand.
        // The form --module=path is a single word that starts with a dash and is skipped below.
        if (a == "--module") {
            ++i;
            continue;
        }
        if (a.empty() || a[0] == '-') continue;
        std::string names;
        // The empty filter makes CLI11 list every defined subcommand; without an argument it would
        // list the ones found on the command line. A known name returns quietly, and the caller
        // then reports CLI11's own message.
        for (const CLI::App* sub : app.get_subcommands({})) {
            if (sub->get_name() == a) return;
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        throw UsageError("unknown subcommand \"" + a + "\" (one of " + names + ")");
    }
}

// A scenario file named on the command line must be a readable regular
// file of text within the limits.
void checkScenarioFile(const std::string& file, const ScenarioLimits& limits) {
    if (file == "-") return;
    if (std::optional<std::string> why = ScenarioSource::problem(file, limits)) {
        std::error_code ec;
        const bool special = std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec) &&
                             !std::filesystem::is_directory(file, ec);
        throw UsageError(file + " " + *why + (special ? " (- reads standard input)" : ""));
    }
    std::ifstream in(file);
    if (!in) throw UsageError("cannot open " + file + ": " + std::strerror(errno));
}

struct Totals {
    int passed = 0;
    int failed = 0;
    // Steps that could not be read or run. They are added to the failures in the printed sums but
    // kept apart here, because they lead to a different exit code.
    int errors = 0;
};

struct RunSettings {
    std::string modulePath;
    std::string state;
    Transcript::Options options;
    bool realTime = false;
    unsigned speed = 1;
    std::chrono::milliseconds wait{30000};
    ScenarioLimits limits;
    // Not owned, and null when no picture is wanted. One record collects all sessions of a run, so
    // it must outlive them.
    SessionRecord* record = nullptr;  // --html or --svg
};

// Writes `text` to `path`; a file that cannot be written is an input error.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing writes out what is still buffered, so a full disk shows up in the check below
    // instead of going unnoticed in the destructor.
    out.close();
    if (!out) throw UsageError("cannot write " + path + ": " + std::strerror(errno));
}

// One session (module, emulator, clock) that plays `files` in turn, each
// reported by name.
void playSession(const std::vector<std::string>& files, const RunSettings& settings, Totals& totals) {
    linfo::emulator::Emulator emulator = makeEmulator(settings.state);
    Transcript out(std::cout, settings.options);
    if (settings.record) {
        std::string title;
        for (const std::string& f : files) title += (title.empty() ? "" : ", ") + (f == "-" ? std::string("stdin") : f);
        settings.record->begin(title);
        out.setRecord(settings.record);
    }
    SimHost host(out, emulator, settings.modulePath);
    host.load();
    ScenarioRunner runner(host, emulator, out);
    runner.setWait(settings.wait);
    runner.setLimits(settings.limits);
    if (settings.realTime) {
        host.loop().setSpeed(settings.speed);
        host.loop().startRealTime();
    }
    // From here on the transcript is written on the loop only.
    for (const std::string& file : files) {
        const int passed = runner.passed(), failed = runner.failed(), errors = runner.errors();
        const std::string name = file == "-" ? "stdin" : file;
        if (file == "-") {
            if (isatty(STDIN_FILENO))
                runner.runShell(std::cin, std::cout);
            else
                runner.runStream(std::cin, "stdin");
        } else {
            host.loop().onLoop([&] { out.stream() << "# " << file << "\n"; });
            runner.runFile(file);
        }
        const int e = runner.errors() - errors;
        host.loop().onLoop([&] {
            out.stream() << "# " << name << ": " << runner.passed() - passed << " passed, "
                         << runner.failed() - failed + e << " failed"
                         << (e ? " (" + std::to_string(e) + " of them steps that could not be read or run)" : "")
                         << "\n";
        });
    }
    host.loop().stopRealTime();
    host.recordTables();
    if (settings.record) settings.record->totals(runner.passed(), runner.failed() + runner.errors());
    totals.passed += runner.passed();
    totals.failed += runner.failed();
    totals.errors += runner.errors();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"logininfo-sim: the login-info module against an emulated back end"};
    app.set_version_flag("--version", "logininfo-sim " LOGININFO_VERSION_STRING);
    app.require_subcommand(1);
    // Options of the tool are accepted before or after the subcommand.
    app.fallthrough();
    app.footer(kExitCodes);
    std::string modulePath = defaultModulePath();
    std::string state;
    bool noHex = false;
    bool showLog = false;
    app.add_option("--module", modulePath, "path of liblogininfo.so")->capture_default_str();

    auto* demo = app.add_subcommand("demo", "play a whole session of the demo account and print the final tables");
    demo->add_flag("--no-hex", noHex, "do not print the bytes of requests and packets");
    demo->add_flag("--log", showLog, "print the module's log lines");
    bool wide = false;
    std::string html, svg;
    demo->add_flag("--wide", wide, "every value and byte in full, one line each (by default lines fit 120 columns)");
    demo->add_option("--html", html, "also write a picture of the session to this HTML page");
    demo->add_option("--svg", svg, "also write the session's sequence diagram to this SVG file");

    std::vector<std::string> files;
    bool realTime = false;
    bool oneSession = false;
    auto* run = app.add_subcommand(
        "run",
        "run scenario files, each in a session of its own (- is the interactive shell, or steps from standard input)");
    run->add_option("files", files, "scenario files, or -")->required();
    run->add_option("--state", state, "the emulator's starting state, a JSON file (default: the demo account)");
    run->add_flag("--no-hex", noHex, "do not print the bytes of requests and packets");
    run->add_flag("--log", showLog, "print the module's log lines");
    run->add_flag("--wide", wide, "every value and byte in full, one line each (by default lines fit 120 columns)");
    run->add_option("--html", html, "also write a picture of the sessions to this HTML page");
    run->add_option("--svg", svg, "also write the sessions' sequence diagrams to this SVG file");
    run->add_flag("--real-time", realTime, "let time pass by itself (for interactive use)");
    unsigned speed = 1;
    std::string wait = "30s";
    run->add_option("--speed", speed, "with --real-time: how many times as fast as the wall clock time passes")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    run->add_option("--wait", wait,
                    "with --real-time: how long an expectation waits for what it expects (500ms, 5s, 1m)")
        ->capture_default_str();
    run->add_flag("--one-session", oneSession,
                  "play all files in one session: the module, the emulator and the clock carry over");
    ScenarioLimits limits;
    run->add_option("--max-include-depth", limits.maxIncludeDepth, "how deep includes may nest")
        ->check(CLI::Range(std::size_t{0}, ScenarioLimits::kMostIncludeDepth))
        ->capture_default_str();
    run->add_option("--max-line-bytes", limits.maxLineBytes, "the longest line of a scenario, in bytes")
        ->check(CLI::Range(std::size_t{1}, ScenarioLimits::kMostLineBytes))
        ->capture_default_str();
    run->add_option("--max-file-bytes", limits.maxFileBytes, "the largest scenario file (or included one), in bytes")
        ->check(CLI::Range(uint64_t{1}, ScenarioLimits::kMostFileBytes))
        ->capture_default_str();

    std::string uri, hex;
    bool requestSide = false, responseSide = false;
    auto* dec = app.add_subcommand("decode", "show the fields of a request or response body");
    dec->add_option("uri", uri, "the URI, decimal or 0x hex")->required();
    dec->add_option("hex", hex, "the body in hex, with or without 0x")->required();
    dec->add_flag("--request", requestSide, "only as the request of that URI");
    dec->add_flag("--response", responseSide, "only as the response of that URI");
    bool decodeWide = false;
    DecodeLimits decodeLimits;
    dec->add_flag("--wide", decodeWide, "every text in full (by default one longer than 64 bytes is shortened)");
    dec->add_option("--max-output-bytes", decodeLimits.maxOutputBytes,
                    "the most text printed; a message whose text is longer is not printed (exit 2)")
        ->check(CLI::Range(std::size_t{1}, DecodeLimits::kMostOutputBytes))
        ->capture_default_str();
    dec->add_option("--max-inflate-bytes", decodeLimits.maxInflateBytes,
                    "the most bytes a compressed section of the body may inflate to")
        ->check(CLI::Range(std::size_t{1}, sox::zip::kDefaultInflateBudget))
        ->capture_default_str();

    EncodeInput encodeInput;
    auto* enc =
        app.add_subcommand("encode", "build a request or response body from its fields (the inverse of decode)");
    enc->add_option("uri", encodeInput.uri, "the URI, decimal or 0x hex")->required();
    enc->add_option("fields", encodeInput.fields,
                    "NAME=VALUE, the value as decode prints it (5, 0x10, true, \"text\", [a, b], {name=value}); a "
                    "string field also takes its bytes unquoted; a dotted NAME reaches a nested message's field");
    enc->add_option("--json", encodeInput.json,
                    "the fields as one JSON object (whole numbers, strings, arrays, objects; a map's entries as "
                    "{\"key\": K, \"value\": V})");
    enc->add_option("--json-file", encodeInput.jsonFile, "the JSON object from a file (- reads standard input)");
    enc->add_flag("--request", encodeInput.request, "the request of that URI");
    enc->add_flag("--response", encodeInput.response, "the response of that URI");
    enc->add_option("--max-input-bytes", encodeInput.maxInputBytes,
                    "the most bytes of the fields, arguments and JSON together")
        ->check(CLI::Range(std::size_t{1}, EncodeInput::kMostInputBytes))
        ->capture_default_str();
    enc->footer(
        "Prints the body in hex, as decode takes it. A field named nowhere is zero, false or empty; every field,\n"
        "the optional ones too, is written; a field given twice is refused. A URI that is both a request and a\n"
        "response of different messages needs --request or --response. Lists and records nest at most 64 deep.\n"
        "Secret fields (a credential) are written as given; decode never shows them.");

    auto* info = app.add_subcommand("info", "what a host learns when it loads the module");

    uint16_t port = 0;
    std::string bind = "127.0.0.1";
    std::string clock = "wall";
    auto* serve = app.add_subcommand(
        "serve", "a page in the browser that drives the module against the emulator (127.0.0.1 only, with a token)");
    serve->add_option("--port", port, "the port to listen on (default: a free one)");
    serve->add_option("--bind", bind, "the address to listen on: 127.0.0.1 (no other is taken)")->capture_default_str();
    serve->add_option("--clock", clock, "wall, or simulated: time moves only when the page moves it")
        ->check(CLI::IsMember({"wall", "simulated"}))
        ->capture_default_str();
    serve->add_option("--state", state, "the emulator's starting state, a JSON file (default: the demo account)");
    std::string serveLog = "off";
    serve
        ->add_option(
            "--log", serveLog,
            "the level of the module's log lines printed to standard error: off, error, warning, info or debug "
            "(every line of the module is of level error: any level but off prints them all)")
        ->check(CLI::IsMember({"off", "error", "warning", "info", "debug"}))
        ->capture_default_str();
#ifdef LINFO_SIM_SERVE
    ServeLimits serveLimits;
    unsigned requestTimeout = static_cast<unsigned>(serveLimits.requestTimeout.count());
    serve
        ->add_option("--max-connections", serveLimits.maxConnections,
                     "HTTP connections and WebSockets open at once; past it a new one is closed at once")
        ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
        ->capture_default_str();
    serve
        ->add_option("--max-queue-bytes", serveLimits.maxQueueBytes,
                     "bytes waiting for one WebSocket; past it the page is closed with code 1008")
        ->check(CLI::Range(std::size_t{1} << 16, std::size_t{1} << 32))
        ->capture_default_str();
    serve
        ->add_option("--request-timeout", requestTimeout,
                     "seconds a connection has to send a whole request or read an answer; then it is closed")
        ->check(CLI::Range(1u, 3600u))
        ->capture_default_str();
    serve->add_option("--workers", serveLimits.workers, "execute requests run at once, each on a thread of its own")
        ->check(CLI::Range(1u, 16u))
        ->capture_default_str();
    serve
        ->add_option("--max-waiting", serveLimits.maxWaitingWork,
                     "execute requests waiting for a worker; past it the answer is 503 and an error object")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1000}))
        ->capture_default_str();
    serve->footer(
        "Fixed: a request's body and a WebSocket message at most 1 MiB (past it 413, or close code 1009); header\n"
        "fields at most 16 KiB (past it 431); a message with a NUL byte is refused with an error object. Out of\n"
        "descriptors, accept waits 50 ms, doubling up to 1 s, and tries again.");
#endif

    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            throw;
        } catch (const CLI::CallForVersion&) {
            throw;
        } catch (const CLI::ParseError& e) {
            checkSubcommand(argc, argv, app);
            throw UsageError(e.what());
        }

        if (*dec) return decode(uri, hex, requestSide, responseSide, decodeWide, decodeLimits);

        if (*enc) {
            std::string body;
            try {
                body = encodeBody(encodeInput);
            } catch (const std::invalid_argument& e) {
                throw UsageError(std::string("encode: ") + e.what());
            }
            std::printf("%s\n", body.c_str());
            return kExitPassed;
        }

        if (*serve) {
            // Only this machine's own programs may reach the page.
            if (bind != "127.0.0.1" && bind != "localhost")
                throw UsageError("serve: --bind " + bind + ": the server listens on 127.0.0.1 only");
#ifdef LINFO_SIM_SERVE
            ServeServer::Options options;
            options.port = port;
            options.modulePath = modulePath;
            options.statePath = state;
            options.simulatedClock = clock == "simulated";
            options.logLevel = serveLog;
            serveLimits.requestTimeout = std::chrono::seconds(requestTimeout);
            options.limits = serveLimits;
            std::unique_ptr<ServeServer> server;
            try {
                server = std::make_unique<ServeServer>(options);
            } catch (const std::runtime_error& e) {
                throw UsageError(std::string("serve: ") + e.what());
            }
            std::cout << server->url() << std::endl;
            std::fprintf(stderr, "logininfo-sim serve: open the address above in a browser; Ctrl-C ends it\n");
            server->run();
            return kExitPassed;
#else
            throw UsageError("serve: this logininfo-sim was built without its web server");
#endif
        }

        if (*info) {
            std::vector<std::string> names;
            std::string error;
            if (!readElfExportedFunctions(modulePath, names, error)) throw UsageError(error);
            linfo::emulator::Emulator emulator;
            Transcript out(std::cout, Transcript::Options{});
            SimHost host(out, emulator, modulePath);
            host.load();
            std::printf("module: %s\nexported functions:", modulePath.c_str());
            for (const auto& n : names) std::printf(" %s", n.c_str());
            std::vector<uint32_t> uris(host.module()->getResUriCount());
            host.module()->getResUris(uris.data());
            std::vector<uint32_t> ids(host.module()->getReqIdCount());
            host.module()->getReqIds(ids.data());
            std::printf("\nresponse URIs (%zu):", uris.size());
            for (uint32_t u : uris) std::printf(" %u", u);
            std::printf("\nrequest ids (%zu):", ids.size());
            for (uint32_t i : ids) std::printf(" %u", i);
            std::printf("\n");
            return kExitPassed;
        }

        RunSettings settings;
        settings.modulePath = modulePath;
        settings.state = state;
        settings.options.hex = !noHex;
        settings.options.log = showLog;
        settings.options.wide = wide;
        SessionRecord record;
        if (!html.empty() || !svg.empty()) settings.record = &record;
        settings.realTime = realTime;
        settings.speed = speed;
        settings.limits = limits;
        try {
            settings.wait = std::chrono::milliseconds(ScenarioParser::parseDuration(wait));
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("--wait: ") + e.what());
        }
        Totals totals;
        if (*demo) {
            linfo::emulator::Emulator emulator = makeEmulator(state);
            Transcript out(std::cout, settings.options);
            if (settings.record) {
                record.begin("demo");
                out.setRecord(&record);
            }
            SimHost host(out, emulator, modulePath);
            host.load();
            ScenarioRunner runner(host, emulator, out);
            std::istringstream in(kDemoScenario);
            runner.runStream(in, "demo");
            host.recordTables();
            totals = {runner.passed(), runner.failed(), runner.errors()};
            if (settings.record) record.totals(runner.passed(), runner.failed() + runner.errors());
        } else {
            for (const std::string& file : files) checkScenarioFile(file, limits);
            if (std::count(files.begin(), files.end(), "-") > 1)
                throw UsageError("- (standard input) may be given once");
            if (oneSession) {
                playSession(files, settings, totals);
            } else {
                for (const std::string& file : files) playSession({file}, settings, totals);
            }
        }
        std::cout << totals.passed << " passed, " << totals.failed + totals.errors << " failed\n";
        std::cout.flush();
        if (!html.empty()) writeFile(html, SessionPage::html(record));
        if (!svg.empty()) writeFile(svg, SessionPage::svg(record));
        if (totals.errors > 0) {
            std::fprintf(stderr, "logininfo-sim: %d step%s could not be read or run (the ERROR lines above)\n",
                         totals.errors, totals.errors == 1 ? "" : "s");
            return kExitUsage;
        }
        return totals.failed == 0 ? kExitPassed : kExitFailed;
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return kExitPassed;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return kExitPassed;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "logininfo-sim: %s\nRun logininfo-sim --help for the subcommands and options.\n",
                     e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::fprintf(stderr, "logininfo-sim: %s\n", e.what());
        return kExitUsage;
    }
}
