#include "ServeHttp.h"

#include <cstdio>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>

#include "ServePage.h"

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

void logRefusal(std::string_view method, const char* why) {
    // The target is not logged: it carries the token.
    std::fprintf(stderr, "logininfo-sim serve: refused a %.*s request: %s\n", static_cast<int>(method.size()),
                 method.data(), why);
}

// The headers every answer carries.
ServeHttp::Response plain(http::status status, unsigned version, const char* type, std::string body, bool keepAlive) {
    ServeHttp::Response response(status, version);
    response.set(http::field::server, "logininfo-sim");
    response.set(http::field::content_type, type);
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Frame-Options", "DENY");
    response.body() = std::move(body);
    response.keep_alive(keepAlive);
    response.prepare_payload();
    return response;
}

}  // namespace

ServeHttp::ServeHttp(const ServeGuard& guard, uint16_t port, const ServeLimits& limits)
    : m_guard(guard), m_port(port), m_limits(limits) {}

void ServeHttp::prepare(Parser& parser) const {
    parser.body_limit(m_limits.maxBody);
    parser.header_limit(static_cast<std::uint32_t>(m_limits.maxHeader));
}

ServeHttp::Response ServeHttp::make(const Request& request, http::status status, const char* type, std::string body,
                                    bool keepAlive) const {
    Response response = plain(status, request.version(), type, std::move(body), keepAlive);
    if (status == http::status::ok && std::string_view(type).substr(0, 9) == "text/html") {
        // Everything the page needs is in it; it may talk to this server
        // only.
        const std::string port = std::to_string(m_port);
        response.set("Content-Security-Policy",
                     "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
                     "connect-src ws://127.0.0.1:" +
                         port + " ws://localhost:" + port +
                         "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    }
    // HEAD: the headers of GET, the length of its body, no body.
    if (request.method() == http::verb::head) response.body().clear();
    return response;
}

ServeHttp::Outcome ServeHttp::route(const Request& request) const {
    const bool upgrade = beast::websocket::is_upgrade(request);
    const bool changes = request.method() != http::verb::get && request.method() != http::verb::head;
    ServeGuard::Request seen;
    seen.host = request[http::field::host];
    seen.target = request.target();
    seen.authorization = request[http::field::authorization];
    if (request.find(http::field::origin) != request.end()) seen.origin = request[http::field::origin];
    seen.needsOrigin = upgrade || changes;
    Outcome out;
    const ServeGuard::Verdict verdict = m_guard.check(seen);
    if (verdict != ServeGuard::Verdict::Allow) {
        logRefusal(request.method_string(), ServeGuard::reason(verdict));
        const http::status status =
            verdict == ServeGuard::Verdict::BadToken ? http::status::unauthorized : http::status::forbidden;
        out.response = make(request, status, kText, std::string(ServeGuard::reason(verdict)) + "\n", false);
        return out;
    }
    std::string_view target = request.target();
    std::string_view path = target.substr(0, target.find('?'));
    if (upgrade) {
        if (path != "/ws") {
            out.response = make(request, http::status::not_found, kText, "no such WebSocket\n", false);
            return out;
        }
        out.action = Action::Upgrade;
        return out;
    }
    if (path == "/" && (request.method() == http::verb::get || request.method() == http::verb::head)) {
        out.response =
            make(request, http::status::ok, "text/html; charset=utf-8", ServePage::html(), request.keep_alive());
        return out;
    }
    if (path == "/execute" && request.method() == http::verb::post) {
        out.action = Action::Execute;
        return out;
    }
    if (path == "/" || path == "/execute") {
        out.response = make(request, http::status::method_not_allowed, kText, "method not allowed\n", false);
        out.response.set(http::field::allow, path == "/" ? "GET, HEAD" : "POST");
        return out;
    }
    out.response = make(request, http::status::not_found, kText, "not found\n", request.keep_alive());
    return out;
}

std::optional<ServeHttp::Response> ServeHttp::refusal(beast::error_code ec) {
    const beast::error_code parsing = http::error::end_of_stream;
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec.category() != parsing.category())
        return std::nullopt;  // the connection ended, timed out or failed: nothing to say
    if (ec == http::error::body_limit)
        return plain(http::status::payload_too_large, 11, kText, "the request's body is too large\n", false);
    if (ec == http::error::header_limit)
        return plain(http::status::request_header_fields_too_large, 11, kText, "the request's headers are too large\n",
                     false);
    return plain(http::status::bad_request, 11, kText, "not an HTTP request: " + ec.message() + "\n", false);
}

ServeHttp::Response ServeHttp::executed(const Request& request, std::string answer) const {
    return make(request, http::status::ok, "application/json", std::move(answer), request.keep_alive());
}

ServeHttp::Response ServeHttp::busy(const Request& request) const {
    const nlohmann::json error = {
        {"@type", "error"},
        {"message", "the server is busy: " + std::to_string(m_limits.workers) + " execute requests run and " +
                        std::to_string(m_limits.maxWaitingWork) + " wait; try again later"}};
    Response response =
        make(request, http::status::service_unavailable, "application/json", error.dump(), request.keep_alive());
    response.set(http::field::retry_after, "1");
    return response;
}

std::optional<ServeHttp::Outcome> ServeHttp::handle(std::string_view bytes, std::size_t& consumed) const {
    Parser parser;
    prepare(parser);
    parser.eager(true);
    consumed = 0;
    beast::error_code ec;
    while (!parser.is_done()) {
        const std::size_t used = parser.put(boost::asio::buffer(bytes.data() + consumed, bytes.size() - consumed), ec);
        consumed += used;
        // The parser is given every byte left: wanting more, the request goes
        // on past them.
        if (ec == http::error::need_more || (!ec && used == 0)) return std::nullopt;
        if (ec) break;
    }
    if (ec) {
        std::optional<Response> refused = refusal(ec);
        if (!refused) return std::nullopt;
        return Outcome{Action::Respond, std::move(*refused)};
    }
    return route(parser.get());
}
