#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "ServeGuard.h"
#include "ServeWiped.h"

// What `logininfo-sim serve` may spend on the pages that talk to it. Past
// each, the page gets a refusal it can see (a status, a close code or an
// error object) and the server keeps nothing more for it.
struct ServeLimits {
    std::size_t maxConnections = 256;         // HTTP connections and WebSockets open at once
    std::size_t maxQueueBytes = 16u << 20;    // bytes waiting for one WebSocket
    std::size_t maxBody = 1u << 20;           // an HTTP request's body, a WebSocket message
    std::size_t maxHeader = 16u << 10;        // an HTTP request's start line and headers
    std::chrono::seconds requestTimeout{30};  // to send a whole request (or the next one)
    unsigned workers = 2;                     // execute requests run at once
    std::size_t maxWaitingWork = 8;           // execute requests waiting for a worker
};

// The HTTP side of `logininfo-sim serve` without sockets: the parser's
// limits, the refusal of a request that cannot be read, the guard and the
// routes. The server runs its connections through it, and so does the fuzz
// target (fuzz/serve_fuzzer.cpp) with bytes of its own.
//
//   GET or HEAD /?token=T   the page
//   GET /ws?token=T         a WebSocket (the server takes the connection over)
//   POST /execute?token=T   the body to the JSON client's execute, on a worker
class ServeHttp {
public:
    // A request's body and fields may hold the credential (an execute
    // request's fields): their memory is zeroed before it is given back.
    using Body = boost::beast::http::basic_string_body<char, std::char_traits<char>, WipingAllocator<char>>;
    using Request = boost::beast::http::request<Body, boost::beast::http::basic_fields<WipingAllocator<char>>>;
    using Parser = boost::beast::http::request_parser<Body, WipingAllocator<char>>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    enum class Action {
        Respond,  // write `response`; the connection stays open when it says keep-alive
        Upgrade,  // accept the WebSocket of `request`
        Execute,  // hand the body to execute, then answer with executed() or busy()
    };
    struct Outcome {
        Action action = Action::Respond;
        Response response;
    };

    ServeHttp(const ServeGuard& guard, uint16_t port, const ServeLimits& limits);

    // Sets the limits of a fresh parser.
    void prepare(Parser& parser) const;
    // A request read whole: the guard, then the route.
    Outcome route(const Request& request) const;
    // A request that could not be read: 413 (body too large), 431 (headers
    // too large) or 400, each closing the connection; nothing when the
    // connection merely ended (end of stream, a timeout, a reset).
    static std::optional<Response> refusal(boost::beast::error_code ec);
    // The answer of an execute request, and the one when every worker is busy
    // and the queue full (503, an error object, at once).
    Response executed(const Request& request, std::string answer) const;
    Response busy(const Request& request) const;

    // One request from `bytes` through the same parser, guard and route: the
    // outcome, or nothing when the bytes end before the request does or the
    // connection just ends; `consumed` is set to the bytes the request took.
    std::optional<Outcome> handle(std::string_view bytes, std::size_t& consumed) const;

private:
    Response make(const Request& request, boost::beast::http::status status, const char* type, std::string body,
                  bool keepAlive) const;

    const ServeGuard& m_guard;
    uint16_t m_port;
    ServeLimits m_limits;
};
