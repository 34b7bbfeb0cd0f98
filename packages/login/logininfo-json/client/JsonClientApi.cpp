// The C interface of liblogininfo-json (logininfo/json_client.h): the only
// symbols the library exports.
#include <exception>
#include <new>
#include <string>

#include "JsonClient.h"
#include "JsonError.h"
#include "JsonExecutor.h"
#include "LInfoWipe.h"
#include "logininfo/json_client.h"

namespace {

// The string returned last on this thread by receive or execute; wiped
// when the thread ends.
struct Returned {
    std::string text;
    ~Returned() { linfo::wipe(text); }
};
thread_local Returned t_last;

}  // namespace

struct logininfo_json_client {
    linfojson::JsonClient client;
    explicit logininfo_json_client(const char* config) : client(config ? config : "") {}
};

extern "C" {

logininfo_json_client* logininfo_json_create(const char* config_json) {
    try {
        auto* handle = new logininfo_json_client(config_json);
        linfojson::JsonExecutor::setLastError("");
        return handle;
    } catch (const std::exception& e) {
        linfojson::JsonExecutor::setLastError(e.what());
    } catch (...) {
        linfojson::JsonExecutor::setLastError("unknown failure");
    }
    return nullptr;
}

void logininfo_json_destroy(logininfo_json_client* client) { delete client; }

void logininfo_json_send(logininfo_json_client* client, const char* request_json) {
    if (!client) return;
    try {
        client->client.send(request_json ? request_json : "");
    } catch (const std::exception&) {
        // Out of memory while refusing: nothing more can be said.
    }
}

const char* logininfo_json_receive(logininfo_json_client* client, double timeout_seconds) {
    if (!client) return nullptr;
    try {
        std::optional<std::string> next = client->client.receive(timeout_seconds);
        if (!next) return nullptr;
        // The object given before may be a request whose body holds the
        // credential: its buffer is wiped before it is reused or freed.
        linfo::wipe(t_last.text);
        t_last.text = std::move(*next);
        return t_last.text.c_str();
    } catch (const std::exception&) {
        return nullptr;
    }
}

const char* logininfo_json_execute(logininfo_json_client* client, const char* request_json) {
    try {
        linfo::wipe(t_last.text);
        t_last.text =
            linfojson::JsonExecutor::execute(client ? &client->client : nullptr, request_json ? request_json : "");
    } catch (const std::exception&) {
        t_last.text = R"({"@type":"error","message":"out of memory"})";
    }
    return t_last.text.c_str();
}

}  // extern "C"
