// logininfo-json: the JSON client as a command line, for a program that
// cannot call C but can run one (Node, a shell). Reads one object a line on
// standard input and hands it to logininfo_json_send; a line whose object
// has "@execute": true goes to logininfo_json_execute instead and its answer
// is written at once. Every object the client gives is written to standard
// output as one line. At the end of the input the objects already given
// are written and the client is destroyed.
//
//   logininfo-json [CONFIG_JSON]      the configuration, {} when absent
//   logininfo-json --version | --help
#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "logininfo/Version.h"
#include "logininfo/json_client.h"

namespace {

std::mutex g_out;

void writeLine(const char* text) {
    std::lock_guard<std::mutex> lock(g_out);
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool wantsExecute(const std::string& line) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) return false;
    auto it = j.find("@execute");
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "The JSON client as a command line: one object a line on standard input, each object the client gives "
        "as one line on standard output; a line with \"@execute\": true is executed and answered at once.",
        "logininfo-json"};
    std::string config = "{}";
    app.add_option("config", config, "the client's configuration, a JSON object (default {})");
    app.set_version_flag("--version", "logininfo-json " LOGININFO_VERSION_STRING);
    CLI11_PARSE(app, argc, argv);

    logininfo_json_client* client = logininfo_json_create(config.c_str());
    if (!client) {
        std::fprintf(stderr, "logininfo-json: %s\n", logininfo_json_execute(nullptr, R"({"@type":"lastError"})"));
        return 1;
    }
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        while (!done.load()) {
            if (const char* object = logininfo_json_receive(client, 0.1)) writeLine(object);
        }
        while (const char* object = logininfo_json_receive(client, 0)) writeLine(object);
    });
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        if (wantsExecute(line)) {
            nlohmann::json j = nlohmann::json::parse(line);
            j.erase("@execute");
            writeLine(logininfo_json_execute(client, j.dump().c_str()));
        } else {
            logininfo_json_send(client, line.c_str());
        }
    }
    done = true;
    receiver.join();
    logininfo_json_destroy(client);
    return 0;
}
