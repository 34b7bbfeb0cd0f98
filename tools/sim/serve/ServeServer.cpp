/*
 * Carries objects between browser pages and one JSON client. A Connection reads a request, has the
 * guard judge it, then answers it or moves its stream into a Socket. Objects from a page go
 * straight to the client on the I/O thread; objects from the client are picked up by the pump
 * thread, posted to the I/O thread and queued on every open Socket. Connections and Sockets live
 * through the shared pointers held by their pending handlers, and an open Socket is also held by
 * m_sockets. The constructor must finish before run(), which starts both threads' work.
 */
#include "ServeServer.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "ServePage.h"
#include "ServeToken.h"
#include "logininfo/json_client.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The largest request and WebSocket message taken from a page.
constexpr std::size_t kMaxBody = 1u << 20;
// Objects waiting for a page that reads none: past this the page is cut off.
constexpr std::size_t kMaxQueued = 100000;

void logRefusal(const std::string& method, const char* why) {
    // The target is not logged: it carries the token.
    std::fprintf(stderr, "logininfo-sim serve: refused a %s request: %s\n", method.c_str(), why);
}

}  // namespace

// An accepted WebSocket of a page.
class ServeServer::Socket : public std::enable_shared_from_this<ServeServer::Socket> {
public:
    Socket(ServeServer& server, beast::tcp_stream&& stream) : m_server(server), m_ws(std::move(stream)) {}

    void start(http::request<http::string_body> request) {
        // The stream arrives with the 60-second deadline set by Connection::read(). It is switched
        // off here because the WebSocket layer brings its own timeouts, and the two must not run
        // together.
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.read_message_max(kMaxBody);
        m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            // The socket joins the set only once the handshake has succeeded, so toClients() never
            // writes to one that is still being accepted.
            self->m_server.m_sockets.insert(self);
            self->read();
        });
    }

    // The front of the queue is the message being written, since a WebSocket stream allows one
    // write at a time. Only the send that finds the queue empty starts a write: of three sends in
    // a row, the first calls write() and the other two wait for its handler to take them in turn.
    void send(const std::shared_ptr<const std::string>& text) {
        if (m_queue.size() >= kMaxQueued) {
            close();
            return;
        }
        m_queue.push_back(text);
        if (m_queue.size() == 1) write();
    }

    // Drops the TCP connection without a WebSocket closing handshake, so a page that reads nothing
    // cannot delay it. Pending reads and writes then end with an error, and their handlers erase
    // the socket again, which does nothing. The caller needs its own reference, as the set's is
    // given up here; toClients() holds one in its vector.
    void close() {
        m_server.m_sockets.erase(shared_from_this());
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

private:
    void read() {
        m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->m_server.m_sockets.erase(self);
                return;
            }
            // Binary messages are read and dropped. A text message gets no direct reply here: what
            // the client has to say comes back through pump() and goes to every page.
            if (self->m_ws.got_text()) {
                std::string text = beast::buffers_to_string(self->m_buffer.data());
                logininfo_json_send(self->m_server.m_client, text.c_str());
            }
            // async_read appends to the buffer, so without this the next message would begin with
            // the text of the last one.
            self->m_buffer.consume(self->m_buffer.size());
            self->read();
        });
    }

    void write() {
        m_ws.text(true);
        m_ws.async_write(net::buffer(*m_queue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->m_server.m_sockets.erase(self);
                return;
            }
            // Popped only after the write has finished, because the buffer given to async_write
            // points into this string.
            self->m_queue.pop_front();
            if (!self->m_queue.empty()) self->write();
        });
    }

    ServeServer& m_server;
    websocket::stream<beast::tcp_stream> m_ws;
    beast::flat_buffer m_buffer;
    std::deque<std::shared_ptr<const std::string>> m_queue;
};

// One HTTP connection: reads requests, answers them, or hands the
// connection over to a WebSocket.
class ServeServer::Connection : public std::enable_shared_from_this<ServeServer::Connection> {
public:
    Connection(ServeServer& server, tcp::socket&& socket) : m_server(server), m_stream(std::move(socket)) {}

    void read() {
        // A parser serves one message, so each request on a kept-alive connection gets a new one.
        // m_buffer stays, as it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->body_limit(kMaxBody);
        m_parser->header_limit(16 * 1024);
        // Set anew for each request, so a kept-alive connection that sends nothing ends after 60
        // seconds.
        m_stream.expires_after(std::chrono::seconds(60));
        http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                beast::error_code ignored;
                self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                return;
            }
            self->handle(self->m_parser->release());
        });
    }

private:
    void handle(http::request<http::string_body> request) {
        const bool upgrade = websocket::is_upgrade(request);
        const bool changes = request.method() != http::verb::get && request.method() != http::verb::head;
        ServeGuard::Request seen;
        // The views in seen point into request, which must stay in place until the verdict is
        // known. A missing Host header reads as empty and is refused as a foreign host.
        seen.host = request[http::field::host];
        seen.target = request.target();
        seen.authorization = request[http::field::authorization];
        // Looked up with find() because an absent Origin and an empty one differ: the first may
        // pass for a plain GET, the second is compared and refused.
        if (request.find(http::field::origin) != request.end()) seen.origin = request[http::field::origin];
        seen.needsOrigin = upgrade || changes;
        const ServeGuard::Verdict verdict = m_server.m_guard->check(seen);
        if (verdict != ServeGuard::Verdict::Allow) {
            logRefusal(std::string(request.method_string()), ServeGuard::reason(verdict));
            const http::status status =
                verdict == ServeGuard::Verdict::BadToken ? http::status::unauthorized : http::status::forbidden;
            // Refusals end the connection: keepAlive is false whatever the request asked for.
            respond(request, status, "text/plain; charset=utf-8", std::string(ServeGuard::reason(verdict)) + "\n",
                    false);
            return;
        }
        std::string_view target = request.target();
        std::string_view path = target.substr(0, target.find('?'));
        if (upgrade) {
            if (path != "/ws") {
                respond(request, http::status::not_found, "text/plain; charset=utf-8", "no such WebSocket\n", false);
                return;
            }
            // From here the Socket owns the stream. This Connection must not touch m_stream again,
            // and it goes away when the current handler returns.
            std::make_shared<Socket>(m_server, std::move(m_stream))->start(std::move(request));
            return;
        }
        if (path == "/" && request.method() == http::verb::get) {
            respond(request, http::status::ok, "text/html; charset=utf-8", ServePage::html(), request.keep_alive());
            return;
        }
        if (path == "/execute" && request.method() == http::verb::post) {
            // The call runs on the I/O thread, so other connections and sockets wait until it
            // returns. The status is 200 whatever the answer says; an error reported by the client
            // is to be read from the body.
            std::string answer = logininfo_json_execute(m_server.m_client, request.body().c_str());
            respond(request, http::status::ok, "application/json", std::move(answer), request.keep_alive());
            return;
        }
        // Reached by a known path with the wrong method, such as GET /execute, POST / or HEAD /.
        if (path == "/" || path == "/execute") {
            respond(request, http::status::method_not_allowed, "text/plain; charset=utf-8", "method not allowed\n",
                    false);
            return;
        }
        respond(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n", request.keep_alive());
    }

    void respond(const http::request<http::string_body>& request, http::status status, const char* type,
                 std::string body, bool keepAlive) {
        // Shared because async_write uses the response after this function has returned; the
        // handler's capture keeps it alive until then.
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "logininfo-sim");
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->set("X-Frame-Options", "DENY");
        if (status == http::status::ok && std::string_view(type).substr(0, 9) == "text/html") {
            // Everything the page needs is in it; it may talk to this server
            // only.
            const std::string port = std::to_string(m_server.m_port);
            response->set("Content-Security-Policy",
                          "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
                          "connect-src ws://127.0.0.1:" +
                              port + " ws://localhost:" + port +
                              "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        }
        response->body() = std::move(body);
        response->keep_alive(keepAlive);
        response->prepare_payload();
        // Cleared after prepare_payload(), so a HEAD answer keeps the Content-Length of the body
        // it leaves out.
        if (request.method() == http::verb::head) response->body().clear();
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (keepAlive) {
                                  // The next request is read only once this answer is written,
                                  // which keeps answers in the order of their requests.
                                  self->read();
                                  return;
                              }
                              beast::error_code ignored;
                              self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          });
    }

    ServeServer& m_server;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
};

// The steps build on each other: the client must exist before the port is opened, and the guard
// needs the port actually bound. A constructor that throws runs no destructor, so the failure path
// for listening destroys the client itself.
ServeServer::ServeServer(const Options& options) {
    // Made first: nothing is left to undo if it throws.
    std::string token = ServeToken::make();
    nlohmann::json config = {{"backend", "emulator"},
                             {"module", options.modulePath},
                             {"clock", options.simulatedClock ? "simulated" : "wall"},
                             {"trace", true}};
    if (!options.statePath.empty()) config["statePath"] = options.statePath;
    m_client = logininfo_json_create(config.dump().c_str());
    if (!m_client) {
        // There is no client to ask, so the reason for the failure is fetched with a null one.
        nlohmann::json why = nlohmann::json::parse(logininfo_json_execute(nullptr, R"({"@type":"lastError"})"));
        throw std::runtime_error("the JSON client cannot be made: " + why.value("message", std::string()));
    }
    try {
        const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options.port);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.bind(endpoint);
        m_acceptor.listen(net::socket_base::max_listen_connections);
        // Read back from the socket because options.port may be 0. The guard compares Host headers
        // with this number, and url() prints it.
        m_port = m_acceptor.local_endpoint().port();
    } catch (const boost::system::system_error& e) {
        logininfo_json_destroy(m_client);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                                 e.code().message());
    }
    m_guard = std::make_unique<ServeGuard>(std::move(token), m_port);
}

// The pump thread uses m_client, so it must be joined before the client is destroyed. The join can
// take about the 0.25 seconds of one receive. If run() was never called there is no thread to
// join.
ServeServer::~ServeServer() {
    stop();
    if (m_pump.joinable()) m_pump.join();
    m_sockets.clear();
    logininfo_json_destroy(m_client);
}

std::string ServeServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/?token=" + m_guard->token();
}

// Keeps one accept pending: each accepted connection starts reading, then the next accept is
// armed.
void ServeServer::accept() {
    m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;  // closed: the server is stopping
        std::make_shared<Connection>(*this, std::move(socket))->read();
        accept();
    });
}

void ServeServer::toClients(const std::shared_ptr<const std::string>& text) {
    // send() may close a socket, which leaves the set.
    std::vector<std::shared_ptr<Socket>> sockets(m_sockets.begin(), m_sockets.end());
    for (const auto& s : sockets) s->send(text);
}

// The timeout bounds how long a stop goes unnoticed while the client is silent. Each text is
// copied so that it outlives this pass of the loop, and posted because m_sockets and the queues
// belong to the I/O thread.
void ServeServer::pump() {
    while (!m_stopping.load()) {
        const char* text = logininfo_json_receive(m_client, 0.25);
        if (!text) continue;
        auto copy = std::make_shared<const std::string>(text);
        net::post(m_io, [this, copy] { toClients(copy); });
    }
}

// Blocks in m_io.run(), which the pending accept keeps busy until stop(). Call it once per server:
// m_io stays stopped afterwards, and assigning a new thread over a joinable m_pump would terminate
// the process.
void ServeServer::run() {
    net::signal_set signals(m_io, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code, int) { stop(); });
    m_pump = std::thread([this] { pump(); });
    accept();
    m_io.run();
}

// Waits for nothing: the pump is joined in the destructor, and messages still queued for pages are
// not sent. Calling it again, as the destructor does after a signal, has no further effect.
void ServeServer::stop() {
    m_stopping.store(true);
    m_io.stop();
}
