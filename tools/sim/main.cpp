// logininfo-sim: the login-info module end to end on one machine. A
// reference host loads liblogininfo.so as a real host does, a back-end
// emulator answers it, and scenario files drive both and check the results.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "DemoScenario.h"
#include "Emulator.h"
#include "ScenarioRunner.h"
#include "SimHost.h"
#include "Transcript.h"
#include "ValueParser.h"
#include "frame/LInfoMessageCatalog.h"
#include "info/ElfExports.h"
#include "logininfo/Version.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"

namespace {

std::string fromHex(const std::string& hex) {
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
        else if (!std::isspace(static_cast<unsigned char>(c))) throw std::invalid_argument("not a hex digit: " + std::string(1, c));
    }
    if (digits.size() % 2) throw std::invalid_argument("an odd number of hex digits");
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

Emulator makeEmulator(const std::string& state) {
    return state.empty() ? Emulator() : Emulator::fromJsonFile(state);
}

int decode(const std::string& uriText, const std::string& hex, bool requestSide, bool responseSide) {
    auto uri = static_cast<uint32_t>(std::stoul(uriText, nullptr, 0));
    std::string body = fromHex(hex);
    const auto& catalog = LInfoMessageCatalog::instance();
    bool any = false;
    int status = 1;
    auto one = [&](const char* direction, const LInfoMessageCatalog::Entry* entry) {
        if (!entry) return;
        any = true;
        auto message = entry->make();
        try {
            sox::Unpack unpack(body.data(), body.size());
            message->unmarshal(unpack);
            std::printf("%s %u %s %s\n", direction, uri, entry->name, sox::toText(message->toValue()).c_str());
            if (unpack.remaining() != 0) std::printf("  %zu bytes left over after the last field\n", unpack.remaining());
            status = 0;
        } catch (const sox::PacketError& e) {
            std::printf("%s %u %s: cannot be decoded: %s\n", direction, uri, entry->name, e.what());
        }
    };
    if (!responseSide || requestSide) one("request", catalog.request(uri));
    if (!requestSide || responseSide) one("response", catalog.response(uri));
    if (!any) {
        std::fprintf(stderr, "no message is known for URI %u\n", uri);
        return 2;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"logininfo-sim: the login-info module against an emulated back end"};
    app.set_version_flag("--version", "logininfo-sim " LOGININFO_VERSION_STRING);
    app.require_subcommand(1);
    std::string modulePath = LINFO_MODULE_PATH;
    std::string state;
    bool noHex = false;
    bool showLog = false;
    app.add_option("--module", modulePath, "path of liblogininfo.so")->capture_default_str();

    auto* demo = app.add_subcommand("demo", "play a whole session of the demo account and print the final tables");
    demo->add_flag("--no-hex", noHex, "do not print the bytes of requests and packets");
    demo->add_flag("--log", showLog, "print the module's log lines");

    std::vector<std::string> files;
    bool realTime = false;
    auto* run = app.add_subcommand("run", "run scenario files (- reads steps from standard input)");
    run->add_option("files", files, "scenario files, or -")->required();
    run->add_option("--state", state, "the emulator's starting state, a JSON file (default: the demo account)");
    run->add_flag("--no-hex", noHex, "do not print the bytes of requests and packets");
    run->add_flag("--log", showLog, "print the module's log lines");
    run->add_flag("--real-time", realTime, "let time pass by itself (for interactive use)");
    unsigned speed = 1;
    std::string wait = "30s";
    run->add_option("--speed", speed, "with --real-time: how many times as fast as the wall clock time passes")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    run->add_option("--wait", wait, "with --real-time: how long an expectation waits for what it expects (500ms, 5s, 1m)")
        ->capture_default_str();

    std::string uri, hex;
    bool requestSide = false, responseSide = false;
    auto* dec = app.add_subcommand("decode", "show the fields of a request or response body");
    dec->add_option("uri", uri, "the URI")->required();
    dec->add_option("hex", hex, "the body in hex")->required();
    dec->add_flag("--request", requestSide, "only as the request of that URI");
    dec->add_flag("--response", responseSide, "only as the response of that URI");

    auto* info = app.add_subcommand("info", "what a host learns when it loads the module");

    CLI11_PARSE(app, argc, argv);

    try {
        if (*dec) return decode(uri, hex, requestSide, responseSide);

        if (*info) {
            std::vector<std::string> names;
            std::string error;
            if (!readElfExportedFunctions(modulePath, names, error)) throw std::runtime_error(error);
            Emulator emulator;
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
            return 0;
        }

        Transcript::Options options;
        options.hex = !noHex;
        options.log = showLog;
        Emulator emulator = makeEmulator(state);
        Transcript out(std::cout, options);
        SimHost host(out, emulator, modulePath);
        host.load();
        ScenarioRunner runner(host, emulator, out);

        if (*demo) {
            std::istringstream in(kDemoScenario);
            runner.runStream(in, "demo");
        } else {
            runner.setWait(std::chrono::milliseconds(ScenarioParser::parseDuration(wait)));
            if (realTime) {
                host.loop().setSpeed(speed);
                host.loop().startRealTime();
            }
            // From here on the transcript is written on the loop only.
            for (const std::string& file : files) {
                if (file == "-") {
                    runner.runStream(std::cin, "stdin");
                    continue;
                }
                std::ifstream in(file);
                if (!in) {
                    host.loop().onLoop([&] { out.error("cannot open " + file); });
                    host.loop().stopRealTime();
                    return 2;
                }
                host.loop().onLoop([&] { out.stream() << "# " << file << "\n"; });
                runner.runStream(in, file);
            }
            host.loop().stopRealTime();
        }
        std::cout << runner.passed() << " passed, " << runner.failed() << " failed\n";
        return runner.failed() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
}
