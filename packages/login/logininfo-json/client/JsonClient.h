#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "JsonBackend.h"
#include "JsonHost.h"
#include "JsonOutbox.h"
#include "JsonSession.h"
#include "JsonTypes.h"

namespace linfojson {

class JsonHost;
class JsonEmulatorBackend;

// What a logininfo_json_client handle is: the session, the host that runs
// the module on its task thread, the back end, and the outbox.
class JsonClient {
public:
    // Throws JsonError with the reason the configuration cannot be used.
    explicit JsonClient(std::string_view config);
    ~JsonClient();
    JsonClient(const JsonClient&) = delete;
    JsonClient& operator=(const JsonClient&) = delete;

    // Any thread: checks the object and hands it to the task thread; an
    // object refused goes to the outbox as an "error" at once.
    void send(std::string_view text);
    std::optional<std::string> receive(double timeoutSeconds) { return m_outbox.take(timeoutSeconds); }
    // getTable and getFieldSet, from any thread (the database is safe to read
    // from any thread).
    Json query(const Json& request);

    // Where the module is looked for when the configuration names none:
    // beside this library.
    static std::string defaultModulePath();

private:
    JsonHost::Step stepFor(const std::string& kind, const Json& request);

    JsonOutbox m_outbox;
    JsonSession m_session;
    std::atomic<uint32_t> m_uid{0};
    bool m_transport = false;
    std::unique_ptr<JsonBackend> m_backend;
    JsonEmulatorBackend* m_emulator = nullptr;
    // Last: its task thread is ended before the rest goes.
    std::unique_ptr<JsonHost> m_host;
};

}  // namespace linfojson
