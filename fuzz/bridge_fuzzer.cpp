// bridge_fuzzer: any input as the standard input of the logininfo-json
// bridge, through its line loop (the code the command line runs, in this
// process), on a client made for the input as the command line makes one.
// The first byte picks the back end: even the emulator, odd the transport;
// the rest is the input. The module is loaded once for the run; each
// client loads and releases it as the command line's does. The clock is simulated, so that nothing falls due
// unless a line advances it.
//
// Checks, besides not crashing, leaking or tripping a sanitizer: the loop
// returns; every line written is a JSON object with a string "@type";
// every input line but an empty one gets exactly one answer (what the
// client gives of its own accord, events, table changes, requests and the
// emulator's notes, is told apart from the answers); the credential of the
// session never comes out, as text or base64, except in the body of a
// request marked "secret" (unless the input itself spells it: the client
// names what it refuses, and repeating the caller's own text is no leak).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "BridgeLoop.h"
#include "fmbase/Log.h"
#include "logininfo/json_client.h"

namespace {

constexpr std::string_view kCredential = "fuzz-credential-Zq7-long";

[[noreturn]] void broken(const char* what, std::string_view text) {
    std::fprintf(stderr, "==fuzz== property broken: %s: %.300s\n", what, std::string(text).c_str());
    std::abort();
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int s : {18, 12, 6, 0}) out += kAlphabet[(n >> s) & 63];
    }
    return out;
}

// The credential as text and base64-encoded at each of the three alignments
// (past the first group of four letters, they depend on it only).
const std::vector<std::string>& credentialForms() {
    static const std::vector<std::string> forms = [] {
        std::vector<std::string> f{std::string(kCredential)};
        for (std::size_t lead = 0; lead < 3; ++lead) {
            std::string shifted = std::string(lead, 'x') + std::string(kCredential);
            f.push_back(base64(shifted.substr(0, shifted.size() / 3 * 3)).substr(lead ? 4 : 0, 16));
        }
        return f;
    }();
    return forms;
}

bool spells(std::string_view text) {
    for (const std::string& f : credentialForms())
        if (text.find(f) != std::string_view::npos) return true;
    return false;
}

// Whether an object is an answer to a line, or something the client gives
// of its own accord.
bool isAnswer(const nlohmann::json& o, bool transport) {
    const std::string type = o["@type"];
    if (type == "event" || type == "tableChange" || type == "request") return false;
    if (type != "error" || !o.contains("message") || !o["message"].is_string()) return true;
    const std::string message = o["message"];
    auto starts = [&](std::string_view p) { return message.compare(0, p.size(), p) == 0; };
    // The emulator's notes on a request it does not answer, a request the
    // module cannot marshal, and (with the emulator, which takes no packet
    // lines) an answer the module refused when it was delivered later.
    if (starts("the emulator does not answer: ")) return false;
    if (starts("request ") && message.find(" cannot be sent: ") != std::string::npos) return false;
    if (!transport && starts("onResponse threw")) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The module stays loaded for the whole run, as libFuzzer's counters of
    // its code must: each client's dlclose then leaves it mapped.
    [[maybe_unused]] static void* const module = [] {
        SetLogSink([](const LogRecord&) {});
        void* m = dlopen(LINFO_MODULE_PATH, RTLD_NOW | RTLD_NODELETE);
        if (!m) broken("the module cannot be loaded", dlerror());
        return m;
    }();
    if (size == 0) return 0;
    const bool transport = data[0] & 1;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool inputSpells = spells(input);

    nlohmann::json config = {{"backend", transport ? "transport" : "emulator"},
                             {"module", LINFO_MODULE_PATH},
                             {"clock", "simulated"},
                             {"session", {{"uid", 1001}, {"credential", std::string(kCredential)}}}};
    logininfo_json_client* client = logininfo_json_create(config.dump().c_str());
    if (!client) broken("the client cannot be made", logininfo_json_execute(nullptr, R"({"@type":"lastError"})"));

    std::size_t requests = 0;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        if (end > at) ++requests;
        at = end + 1;
    }
    std::size_t answers = 0;
    std::size_t read = 0;
    linfobridge::run(
        client, linfobridge::Options{},
        [&](char* buffer, std::size_t n) {
            // Small reads, so that lines cross them.
            n = std::min({n, input.size() - read, std::size_t{1000}});
            std::memcpy(buffer, input.data() + read, n);
            read += n;
            return n;
        },
        [&](std::string_view line) {
            nlohmann::json o = nlohmann::json::parse(line, nullptr, false);
            if (!o.is_object() || !o.contains("@type") || !o["@type"].is_string())
                broken("not an object with @type", line);
            if (isAnswer(o, transport)) ++answers;
            if (!inputSpells && spells(linfobridge::redacted(line))) broken("the credential came out", line);
        });
    if (answers != requests) {
        std::fprintf(stderr, "==fuzz== %zu answers to %zu lines\n", answers, requests);
        broken("not one answer a line", input);
    }
    // The account's database goes with the session: the next input starts
    // from none.
    logininfo_json_send(client, R"({"@type":"logout","@extra":"fuzz-end"})");
    for (int waited = 0;; ++waited) {
        const char* o = logininfo_json_receive(client, 1.0);
        if (o && std::strstr(o, R"("@extra":"fuzz-end")") && !std::strstr(o, R"("@type":"tableChange")") &&
            !std::strstr(o, R"("@type":"event")") && !std::strstr(o, R"("@type":"request")"))
            break;
        if (waited > 60) broken("no reply to the logout within 60 s", input);
    }
    logininfo_json_destroy(client);
    return 0;
}
