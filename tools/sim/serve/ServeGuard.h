#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What `logininfo-sim serve` lets through. The server listens on 127.0.0.1
// only; on top of that every request must name the server by its own
// address (a Host header of 127.0.0.1:PORT or localhost:PORT, against DNS
// rebinding), carry the access token (the `token` query parameter or an
// `Authorization: Bearer` header, compared in constant time), and, when it
// carries an Origin header, come from the server's own origin; a WebSocket
// and any request that changes state must carry that Origin.
class ServeGuard {
public:
    enum class Verdict {
        Allow,
        ForeignHost,    // 403: the Host header names another server
        BadToken,       // 401: the access token is missing or wrong
        ForeignOrigin,  // 403: another origin, or none where one is needed
    };
    struct Request {
        std::string_view host;                   // the Host header
        std::string_view target;                 // the request target, with its query
        std::string_view authorization;          // the Authorization header, or empty
        std::optional<std::string_view> origin;  // the Origin header, when present
        bool needsOrigin = false;                // a WebSocket, or a request that changes state
    };

    ServeGuard(std::string token, uint16_t port);

    Verdict check(const Request& request) const;
    // Why a verdict refuses, for the answer's body and the log line (never
    // the token).
    static const char* reason(Verdict verdict);
    // The server's own origin for an accepted Host header ("http://" + host).
    static std::string originOf(std::string_view host) { return "http://" + std::string(host); }

    // The value of parameter `name` in the target's query, if any.
    static std::optional<std::string_view> queryValue(std::string_view target, std::string_view name);
    // Equal texts, in a time that depends on their lengths only.
    static bool equalInConstantTime(std::string_view a, std::string_view b);

    const std::string& token() const { return m_token; }

private:
    bool ownHost(std::string_view host) const;

    std::string m_token;
    std::string m_hostByAddress;  // 127.0.0.1:PORT
    std::string m_hostByName;     // localhost:PORT
};
