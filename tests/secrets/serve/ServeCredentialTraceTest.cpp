// The credential a page sends to `logininfo-sim serve` (a "setSession"
// object on the WebSocket, the fields of an execute request) leaves no copy
// in freed memory: the server runs in this process, a page talks to it over
// real sockets, and every heap block freed meanwhile, on any thread, is
// looked at before it goes (a hook of this executable's replaced operator
// delete). One that still holds the credential, as text, in its UTF-16 form
// or base64-encoded at any of the three alignments, is a copy left behind.
// The page's side of the test builds what it sends in texts of its own that
// it wipes; what a WebSocket client sends is masked on the wire.

#include <execinfo.h>
#include <string.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "ServeServer.h"
#include "replaced_new/FreedSecretScan.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr const char kCredential[] = "Wk4-serve-credential-long-enough-to-see";
constexpr std::chrono::seconds kDeadline{30};

using freed_scan::base64;
using freed_scan::Disarmed;
using freed_scan::g_watch;
using freed_scan::OwnText;
using freed_scan::report;

void watchForTheCredential() { freed_scan::watchFor(kCredential); }

// The server on a thread of its own; stopped and joined on every path.
class RunningServer {
public:
    RunningServer() {
        ServeServer::Options options;
        options.modulePath = LINFO_MODULE_PATH;
        m_server = std::make_unique<ServeServer>(options);
        m_thread = std::thread([this] { m_server->run(); });
    }
    ~RunningServer() {
        m_server->stop();
        m_thread.join();
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;
    uint16_t port() const { return m_server->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    std::string token() const {
        const std::string url = m_server->url();
        return url.substr(url.find("token=") + 6);
    }

private:
    std::unique_ptr<ServeServer> m_server;
    std::thread m_thread;
};

// Runs the one operation `start` begins until it completes: its error, or a
// failure naming `what` once the deadline passes.
template <class Start>
bool await(net::io_context& io, const std::string& what, beast::error_code& ec, Start start) {
    bool done = false;
    start([&](beast::error_code got, auto&&...) {
        ec = got;
        done = true;
    });
    io.restart();
    io.run_for(kDeadline);
    if (!done) {
        Disarmed off;
        ADD_FAILURE() << "no " << what << " within " << kDeadline.count() << " s";
    }
    return done;
}

// Reads objects from the page's WebSocket until one holding `what` comes.
bool receiveUntil(net::io_context& io, websocket::stream<tcp::socket>& ws, const char* what) {
    for (;;) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        if (!await(io, std::string("object with ") + what, ec,
                   [&](auto handler) { ws.async_read(buffer, std::move(handler)); }))
            return false;
        if (ec) {
            Disarmed off;
            ADD_FAILURE() << "the WebSocket failed waiting for " << what << ": " << ec.message();
            return false;
        }
        const std::string_view text(static_cast<const char*>(buffer.cdata().data()), buffer.size());
        if (text.find(what) != std::string_view::npos) return true;
    }
}

// One execute request on a connection of its own, the raw `request` written
// as it is: the answer's status and body.
struct Answer {
    unsigned status = 0;
    std::string body;
};
std::optional<Answer> post(net::io_context& io, const RunningServer& server, const std::string& request) {
    tcp::socket socket(io);
    beast::error_code ec;
    socket.connect({net::ip::make_address_v4("127.0.0.1"), server.port()}, ec);
    if (ec) {
        ADD_FAILURE() << "connect: " << ec.message();
        return std::nullopt;
    }
    if (!await(io, "written execute request", ec,
               [&](auto handler) { net::async_write(socket, net::buffer(request), std::move(handler)); }) ||
        ec)
        return std::nullopt;
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    if (!await(io, "answer to the execute request", ec,
               [&](auto handler) { http::async_read(socket, buffer, response, std::move(handler)); }))
        return std::nullopt;
    if (ec) {
        ADD_FAILURE() << "reading the answer: " << ec.message();
        return std::nullopt;
    }
    return Answer{response.result_int(), response.body()};
}

}  // namespace

TEST(ServeCredentialTrace, NoFreedBlockHoldsTheCredentialAPageSentOverTheWebSocket) {
    watchForTheCredential();
    OwnText set;
    set << R"({"@type": "setSession", "credential": ")" << kCredential << R"(", "@extra": "set"})";
    g_watch.armed = true;
    {
        RunningServer server;
        net::io_context io;
        websocket::stream<tcp::socket> ws(io);
        beast::error_code ec;
        ws.next_layer().connect({net::ip::make_address_v4("127.0.0.1"), server.port()}, ec);
        ASSERT_FALSE(ec) << ec.message();
        const std::string host = server.host();
        ws.set_option(websocket::stream_base::decorator(
            [host](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
        const std::string target = "/ws?token=" + server.token();
        ASSERT_TRUE(await(io, "WebSocket handshake", ec,
                          [&](auto handler) { ws.async_handshake(host, target, std::move(handler)); }));
        ASSERT_FALSE(ec) << ec.message();
        ws.text(true);
        auto send = [&](const std::string& text) {
            return await(io, "sent message", ec,
                         [&](auto handler) { ws.async_write(net::buffer(text), std::move(handler)); }) &&
                   !ec;
        };
        ASSERT_TRUE(send(set.str()));
        ASSERT_TRUE(receiveUntil(io, ws, R"("@extra":"set")"));
        ASSERT_TRUE(send(R"({"@type": "login", "@extra": "in"})"));
        // The trace of the request that carried the credential to the
        // emulator.
        ASSERT_TRUE(receiveUntil(io, ws, R"("name":"PGetAndCheckUInfoReq")"));
        ASSERT_TRUE(send(R"({"@type": "logout", "@extra": "out"})"));
        ASSERT_TRUE(receiveUntil(io, ws, R"("@extra":"out")"));
        ASSERT_TRUE(await(io, "WebSocket close", ec,
                          [&](auto handler) { ws.async_close(websocket::close_code::normal, std::move(handler)); }));
        EXPECT_FALSE(ec) << ec.message();
    }
    g_watch.armed = false;
    EXPECT_EQ(g_watch.found.load(), 0) << report();
}

// An execute request that carries the credential, with a length, and sent
// in chunks (the body grows as it comes), well formed or not: the body, the
// request's buffer and the parser leave no copy, nor does the answer (which
// has none to give).
TEST(ServeCredentialTrace, NoFreedBlockHoldsTheCredentialOfAnExecuteRequest) {
    watchForTheCredential();
    struct Case {
        const char* name;
        std::string_view before, after;
        bool chunked;
    } cases[] = {
        {"a setSession", R"({"@type": "setSession", "credential": ")", R"("})", false},
        {"a setSession, in chunks", R"({"@type": "setSession", "credential": ")", R"("})", true},
        {"not an object", R"({"@type": "setSession", "credential": )", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_watch.found = 0;
        g_watch.armed = true;
        {
            RunningServer server;
            OwnText request;
            const std::size_t length = c.before.size() + std::strlen(kCredential) + c.after.size();
            const std::string head = "POST /execute?token=" + server.token() + " HTTP/1.1\r\nHost: " + server.host() +
                                     "\r\nOrigin: http://" + server.host() +
                                     "\r\nContent-Type: application/json\r\nConnection: close\r\n";
            request << head;
            if (c.chunked) {
                // Each part its own chunk, the credential in two.
                auto chunk = [&](std::string_view part) {
                    char size[16];
                    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                    request << size << part << "\r\n";
                };
                request << "Transfer-Encoding: chunked\r\n\r\n";
                chunk(c.before);
                chunk(std::string_view(kCredential).substr(0, 12));
                chunk(std::string_view(kCredential).substr(12));
                chunk(c.after);
                request << "0\r\n\r\n";
            } else {
                request << "Content-Length: " << std::to_string(length) << "\r\n\r\n"
                        << c.before << kCredential << c.after;
            }
            net::io_context io;
            const std::optional<Answer> answer = post(io, server, request.str());
            ASSERT_TRUE(answer);
            Disarmed off;
            EXPECT_EQ(answer->status, 200u);
            EXPECT_EQ(answer->body.find(std::string_view(kCredential).substr(0, 26)), std::string::npos)
                << answer->body;
            EXPECT_NE(answer->body.find(R"("@type":"error")"), std::string::npos) << answer->body;
        }
        g_watch.armed = false;
        EXPECT_EQ(g_watch.found.load(), 0) << report();
    }
}
