#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "logininfo/json_client.h"

// A client made through the C interface of the built liblogininfo-json.so,
// with what it gave kept for later matches.
class CClient {
public:
    explicit CClient(const nlohmann::json& config) {
        nlohmann::json c = config;
        c["module"] = LINFO_MODULE_PATH;
        m_handle = logininfo_json_create(c.dump().c_str());
    }
    ~CClient() { logininfo_json_destroy(m_handle); }
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    logininfo_json_client* handle() const { return m_handle; }
    void send(const nlohmann::json& o) { logininfo_json_send(m_handle, o.dump().c_str()); }
    void sendText(const std::string& text) { logininfo_json_send(m_handle, text.c_str()); }

    // The first object that matches, waiting for it (the deadline only
    // catches a hang); objects passed over stay for later calls.
    nlohmann::json waitFor(const std::function<bool(const nlohmann::json&)>& match) {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (match(*it)) {
                nlohmann::json o = *it;
                m_kept.erase(it);
                return o;
            }
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const char* text = logininfo_json_receive(m_handle, 1.0);
            if (!text) continue;
            nlohmann::json o = nlohmann::json::parse(text);
            if (match(o)) return o;
            m_kept.push_back(std::move(o));
        }
        ADD_FAILURE() << "no matching object within 60 s";
        return nlohmann::json();
    }
    // The reply to the request sent with @extra `extra`.
    nlohmann::json reply(const nlohmann::json& extra) {
        return waitFor([&](const nlohmann::json& o) {
            static const std::vector<std::string> replies = {"ok", "error", "table", "fieldSet", "clock"};
            return o.value("@extra", nlohmann::json()) == extra &&
                   std::find(replies.begin(), replies.end(), o["@type"].get<std::string>()) != replies.end();
        });
    }
    // Everything given so far, by sending a request and waiting for its
    // reply: the client replies in order, so what the earlier requests
    // caused directly has come out by then.
    std::vector<nlohmann::json> settle() {
        send({{"@type", "getTable"}, {"table", "QList"}, {"@extra", "barrier"}});
        reply("barrier");
        std::vector<nlohmann::json> all = m_kept;
        m_kept.clear();
        return all;
    }
    std::vector<nlohmann::json>& kept() { return m_kept; }

private:
    logininfo_json_client* m_handle = nullptr;
    std::vector<nlohmann::json> m_kept;
};
