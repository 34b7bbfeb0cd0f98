#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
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

    // The first object that matches, waiting for it; objects passed over
    // stay for later calls. When none comes within kDeadline the test fails
    // there, naming `what` it waited for (and what came meanwhile), and
    // stops: a wait never runs on into ctest's timeout.
    static constexpr std::chrono::seconds kDeadline{20};
    nlohmann::json waitFor(const std::function<bool(const nlohmann::json&)>& match, const std::string& what) {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (match(*it)) {
                nlohmann::json o = *it;
                m_kept.erase(it);
                return o;
            }
        }
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            const char* text = logininfo_json_receive(m_handle, 0.5);
            if (!text) continue;
            nlohmann::json o = nlohmann::json::parse(text);
            if (match(o)) return o;
            m_kept.push_back(std::move(o));
        }
        std::string message = "waited " + std::to_string(kDeadline.count()) + " s for " + what +
                              " and none came; received meanwhile: " + nlohmann::json(m_kept).dump().substr(0, 2000);
        ADD_FAILURE() << message;
        throw std::runtime_error(message);
    }
    // The reply to the request sent with @extra `extra`.
    nlohmann::json reply(const nlohmann::json& extra) {
        return waitFor(
            [&](const nlohmann::json& o) {
                static const std::vector<std::string> replies = {"ok", "error", "table", "fieldSet", "clock"};
                return o.value("@extra", nlohmann::json()) == extra &&
                       std::find(replies.begin(), replies.end(), o["@type"].get<std::string>()) != replies.end();
            },
            "the reply to the request with @extra " + extra.dump().substr(0, 200));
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
