#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "JsonBackend.h"
#include "JsonHost.h"
#include "JsonLog.h"
#include "JsonObjectCatalog.h"
#include "JsonOutbox.h"
#include "JsonSession.h"
#include "JsonTypes.h"
#include "JsonValueCodec.h"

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
    //
    // Every request gets exactly one reply: whatever is thrown while it is
    // read or checked becomes its "error", with its @extra when that could
    // be read (and fits maxExtraBytes).
    void send(std::string_view text);
    std::optional<std::string> receive(double timeoutSeconds) { return m_outbox.take(timeoutSeconds); }
    // The client is being destroyed: a receive that waits returns.
    void close() { m_outbox.close(); }
    // getTable and getFieldSet, from any thread (the database is safe to read
    // from any thread).
    Json query(const Json& request);

    // Where the module is looked for when the configuration names none:
    // beside this library (or program), else by name through the loader.
    static std::string defaultModulePath();

    // The longest @extra a request may carry, as JSON text, unless the
    // configuration's "maxExtraBytes" says otherwise.
    static constexpr std::size_t kDefaultMaxExtraBytes = std::size_t{64} << 10;
    std::size_t maxExtraBytes() const { return m_maxExtraBytes; }
    std::size_t maxAnswerBytes() const { return m_maxAnswerBytes; }
    // The text bytes waiting in the outbox.
    std::size_t outboxBytes() const { return m_outbox.bytes(); }
    const JsonOutbox& outbox() const { return m_outbox; }

    static bool extraFits(const Json& extra, std::size_t maxBytes);
    static std::string extraTooLong(std::size_t maxBytes);
    static Json errorObject(const std::string& message);
    // The "error" for a request refused with `e`; drops `extra` (and says
    // so) when it is longer than `maxExtraBytes`.
    static Json refusal(const std::exception& e, Json& extra, std::size_t maxExtraBytes);

    // The declarations of the kinds send takes besides the user-interface
    // requests, in the order of the table that handles them (the catalog
    // lists them first).
    static std::vector<JsonObjectCatalog::Kind> sendDeclarations();

private:
    // One row per kind that send takes besides the user-interface requests:
    // its declaration (what it does and its fields, which the request is
    // checked against and the object reference shows) and what a request of
    // it becomes.
    struct SendKind {
        JsonObjectCatalog::Kind decl;
        JsonHost::Step (JsonClient::*step)(const std::string& kind, const Json& request);
    };
    static const std::vector<SendKind>& sendKinds();

    JsonHost::Step stepFor(const std::string& kind, const Json& request);
    JsonHost::Step loginStateStep(const std::string& kind, const Json& request);
    JsonHost::Step loginFactsStep(const std::string& kind, const Json& request);
    JsonHost::Step setSessionStep(const std::string& kind, const Json& request);
    JsonHost::Step packetStep(const std::string& kind, const Json& request);
    JsonHost::Step pushStep(const std::string& kind, const Json& request);
    JsonHost::Step faultStep(const std::string& kind, const Json& request);
    JsonHost::Step clockStep(const std::string& kind, const Json& request);
    JsonHost::Step queryStep(const std::string& kind, const Json& request);

    JsonOutbox m_outbox;
    // After the outbox, which its "objects" lines go to; gone after the
    // module is unloaded.
    std::optional<JsonLogRoute> m_log;
    JsonSession m_session;
    std::atomic<uint32_t> m_uid{0};
    bool m_transport = false;
    std::size_t m_maxExtraBytes = kDefaultMaxExtraBytes;
    std::size_t m_maxAnswerBytes = AnswerBudget::kDefaultBytes;
    std::unique_ptr<JsonBackend> m_backend;
    JsonEmulatorBackend* m_emulator = nullptr;
    // Last: its task thread is ended before the rest goes.
    std::unique_ptr<JsonHost> m_host;
};

}  // namespace linfojson
