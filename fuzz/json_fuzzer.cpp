// json_fuzzer: any text as the objects a user interface hands the JSON
// client. The input is lines; a line starting with 'x' goes to execute (the
// rest of the line), any other to send. One client, on the emulator, lives
// for the whole run, as a user interface's does.
//
// Checks, besides not crashing, leaking or tripping a sanitizer: execute
// always answers one JSON object with an "@type"; every object the client
// gives is JSON with an "@type"; once the input's lines are sent, a request
// sent after them gets its reply (nothing blocks, the task thread goes on);
// the credential of the session never comes out (unless the input itself
// spells it: the client names what it refuses, a kind or field it does not
// know, and repeating the caller's own text is no leak).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "JsonClient.h"
#include "JsonExecutor.h"
#include "fmbase/Log.h"

namespace {

constexpr std::string_view kCredential = "demo-credential";

[[noreturn]] void broken(const char* what, const std::string& text) {
    std::fprintf(stderr, "==fuzz== property broken: %s: %.300s\n", what, text.c_str());
    std::abort();
}

// Whether the input being played contains the credential's text.
bool g_inputSpellsCredential = false;

void checkObject(const std::string& text) {
    nlohmann::json o = nlohmann::json::parse(text, nullptr, false);
    if (!o.is_object() || !o.contains("@type") || !o["@type"].is_string()) broken("not an object with @type", text);
    if (!g_inputSpellsCredential && text.find(kCredential) != std::string::npos) {
        broken("the credential came out", text);
    }
}

linfojson::JsonClient& client() {
    static std::unique_ptr<linfojson::JsonClient> c = [] {
        SetLogSink([](const LogRecord&) {});
        return std::make_unique<linfojson::JsonClient>(R"({"backend": "emulator", "module": ")" LINFO_MODULE_PATH
                                                       R"("})");
    }();
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    linfojson::JsonClient& c = client();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    g_inputSpellsCredential = input.find(kCredential) != std::string_view::npos;
    static uint64_t round = 0;
    ++round;
    while (!input.empty()) {
        std::size_t end = input.find('\n');
        std::string line(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (!line.empty() && line[0] == 'x') {
            checkObject(linfojson::JsonExecutor::execute(&c, std::string_view(line).substr(1)));
        } else {
            c.send(line);
        }
    }
    // The emulator's faults last for this input only: a drop or delay fault
    // of one input would otherwise take the answers of every later one.
    c.send(R"({"@type": "fault", "action": "clear"})");
    // A barrier: its reply comes after the replies of every line sent.
    std::string barrier = "barrier-" + std::to_string(round);
    c.send(R"({"@type": "getTable", "table": "QList", "@extra": ")" + barrier + "\"}");
    for (;;) {
        std::optional<std::string> next = c.receive(60.0);
        if (!next) broken("no reply to the barrier within 60 s", barrier);
        checkObject(*next);
        if (next->find("\"@extra\":\"" + barrier + "\"") != std::string::npos) break;
    }
    return 0;
}
