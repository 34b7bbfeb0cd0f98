// The C interface of liblogininfo-json (logininfo/json_client.h): the only
// symbols the library exports.
//
// A handle is a number the registry below gave out, never an address: a
// destroyed or made-up handle finds no client, and handles are never used
// twice, so a stale one cannot reach a newer client either. Every call holds
// its client (a count of the calls under way) for as long as it runs;
// destroy takes the client out of the registry, wakes a receive that waits,
// waits for the calls under way to return and only then destroys it.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "JsonClient.h"
#include "JsonError.h"
#include "JsonExecutor.h"
#include "protocol/LInfoWipe.h"
#include "logininfo/Version.h"
#include "logininfo/json_client.h"

namespace {

// The string returned last on this thread by receive or execute; wiped
// when the thread ends.
struct Returned {
    std::string text;
    ~Returned() { linfo::wipe(text); }
};
thread_local Returned t_last;

struct Live {
    std::unique_ptr<linfojson::JsonClient> client;
    int calls = 0;  // under the registry's mutex
};

class Registry {
public:
    // Holds a live client for the length of one call; empty for a handle
    // that names none.
    class Use {
    public:
        Use(Registry& r, std::shared_ptr<Live> live) : m_registry(r), m_live(std::move(live)) {}
        ~Use() {
            if (!m_live) return;
            std::lock_guard<std::mutex> lock(m_registry.m_mutex);
            if (--m_live->calls == 0) m_registry.m_idle.notify_all();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        linfojson::JsonClient* get() const { return m_live ? m_live->client.get() : nullptr; }

    private:
        Registry& m_registry;
        std::shared_ptr<Live> m_live;
    };

    logininfo_json_client* add(std::unique_ptr<linfojson::JsonClient> client) {
        auto live = std::make_shared<Live>();
        live->client = std::move(client);
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t id = ++m_lastId;
        m_live.emplace(id, std::move(live));
        return reinterpret_cast<logininfo_json_client*>(static_cast<uintptr_t>(id));
    }

    Use use(const logininfo_json_client* handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_live.find(key(handle));
        if (it == m_live.end()) return Use(*this, nullptr);
        ++it->second->calls;
        return Use(*this, it->second);
    }

    // The client, once no call on it is under way; null for a handle that
    // names none (already destroyed, or never made).
    std::unique_ptr<linfojson::JsonClient> remove(const logininfo_json_client* handle) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_live.find(key(handle));
        if (it == m_live.end()) return nullptr;
        std::shared_ptr<Live> live = std::move(it->second);
        m_live.erase(it);
        // No new call finds it now; a receive waiting for an object returns.
        live->client->close();
        m_idle.wait(lock, [&] { return live->calls == 0; });
        return std::move(live->client);
    }

private:
    static uint64_t key(const logininfo_json_client* handle) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    uint64_t m_lastId = 0;
    std::unordered_map<uint64_t, std::shared_ptr<Live>> m_live;
};

// Never destroyed: a handle destroyed by a static destructor of the
// application, after this library's own, still finds a registry.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

constexpr const char* kNoClient =
    R"json({"@type":"error","message":"the handle names no live client (destroyed, or never made)"})json";

}  // namespace

extern "C" {

logininfo_json_client* logininfo_json_create(const char* config_json) {
    try {
        auto client = std::make_unique<linfojson::JsonClient>(config_json ? config_json : "");
        logininfo_json_client* handle = registry().add(std::move(client));
        linfojson::JsonExecutor::setLastError("");
        return handle;
    } catch (const std::exception& e) {
        linfojson::JsonExecutor::setLastError(e.what());
    } catch (...) {
        linfojson::JsonExecutor::setLastError("unknown failure");
    }
    return nullptr;
}

void logininfo_json_destroy(logininfo_json_client* client) {
    if (!client) return;
    // Destroyed here, outside the registry's lock.
    std::unique_ptr<linfojson::JsonClient> gone = registry().remove(client);
}

void logininfo_json_send(logininfo_json_client* client, const char* request_json) {
    if (!client) return;
    Registry::Use use = registry().use(client);
    if (!use.get()) return;
    try {
        use.get()->send(request_json ? request_json : "");
    } catch (const std::exception&) {
        // Out of memory while refusing: nothing more can be said.
    }
}

const char* logininfo_json_receive(logininfo_json_client* client, double timeout_seconds) {
    if (!client) return nullptr;
    Registry::Use use = registry().use(client);
    if (!use.get()) return nullptr;
    try {
        std::optional<std::string> next = use.get()->receive(timeout_seconds);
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
        if (!client) {
            linfo::wipe(t_last.text);
            t_last.text = linfojson::JsonExecutor::execute(nullptr, request_json ? request_json : "");
        } else {
            Registry::Use use = registry().use(client);
            if (!use.get()) {
                linfo::wipe(t_last.text);
                t_last.text = kNoClient;
            } else {
                linfo::wipe(t_last.text);
                t_last.text = linfojson::JsonExecutor::execute(use.get(), request_json ? request_json : "");
            }
        }
    } catch (const std::exception&) {
        t_last.text = R"({"@type":"error","message":"out of memory"})";
    }
    return t_last.text.c_str();
}

const char* logininfo_json_version(void) { return LOGININFO_VERSION_STRING; }

}  // extern "C"
