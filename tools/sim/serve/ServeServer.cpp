#include "ServeServer.h"

#include <string.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "ServeOutbox.h"
#include "ServeToken.h"
#include "ServeWiped.h"
#include "logininfo/json_client.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// How long a page cut off for reading too slowly has to take the rest of
// the object being written and the close frame before its socket is closed.
constexpr std::chrono::seconds kCloseGrace{10};
// What is still read and thrown away after a refusal that closes the
// connection, so that the peer sees the answer rather than a reset.
constexpr std::size_t kMaxDrained = 4u << 20;
constexpr std::chrono::seconds kDrainTime{5};
// The first wait after accept ran out of descriptors or memory, and the
// longest.
constexpr std::chrono::milliseconds kFirstBackoff{50};
constexpr std::chrono::milliseconds kLastBackoff{1000};

// Errors of accept that pass once other connections close or memory is
// freed: waited out rather than retried at once. Accept's errors are the
// kernel's errno values; read by value alone, with no call through the
// error's category (out of descriptors, a sanitizer cannot check such a
// call: it needs a pipe).
bool outOfResources(const boost::system::error_code& ec) {
    const int e = ec.value();
    return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM;
}

// The sockets' stream under a page's WebSocket. The WebSocket reads a
// frame's header, and a small message whole, into a read buffer of its own
// inside the stream, unmasks it there and leaves it there; this layer notes
// where that buffer is (the reads into it come with the static buffer's type
// of buffers, those into the caller's buffer with another) so that the
// socket can zero it before the stream goes.
class WipedReadStream {
public:
    using executor_type = beast::tcp_stream::executor_type;

    explicit WipedReadStream(beast::tcp_stream&& next) : m_next(std::move(next)) {}

    executor_type get_executor() noexcept { return m_next.get_executor(); }
    beast::tcp_stream& next_layer() noexcept { return m_next; }
    const beast::tcp_stream& next_layer() const noexcept { return m_next; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        if constexpr (std::is_same_v<MutableBuffers, beast::static_buffer_base::mutable_buffers_type>) {
            for (const net::mutable_buffer b : beast::buffers_range_ref(buffers)) note(b);
        }
        return m_next.async_read_some(buffers, std::forward<Token>(token));
    }
    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return m_next.async_write_some(buffers, std::forward<Token>(token));
    }

    // Zeroes every byte a read into the WebSocket's own buffer could reach.
    // Only while the WebSocket stream lives, and no read runs.
    void wipeReads() noexcept {
        if (m_low) explicit_bzero(m_low, static_cast<std::size_t>(m_high - m_low));
    }

private:
    void note(const net::mutable_buffer& b) {
        auto* p = static_cast<unsigned char*>(b.data());
        if (b.size() == 0) return;
        if (!m_low || p < m_low) m_low = p;
        if (!m_high || p + b.size() > m_high) m_high = p + b.size();
    }

    beast::tcp_stream m_next;
    unsigned char* m_low = nullptr;
    unsigned char* m_high = nullptr;
};

// The WebSocket's closing handshake (asynchronous only: the server makes no
// synchronous calls) ends with the sockets' own.
template <class Handler>
void async_teardown(beast::role_type role, WipedReadStream& stream, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

std::string nulError(std::size_t at) {
    const nlohmann::json error = {
        {"@type", "error"},
        {"message", "the message holds a NUL byte (at " + std::to_string(at) + "): it is not taken"}};
    return error.dump();
}

}  // namespace

// A connection's place under --max-connections, given back when the
// connection ends (it moves from the HTTP connection to its WebSocket).
class ServeServer::Slot {
public:
    explicit Slot(ServeServer& server) : m_server(&server) { ++server.m_open; }
    Slot(Slot&& other) noexcept : m_server(other.m_server) { other.m_server = nullptr; }
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
        if (m_server) --m_server->m_open;
    }

private:
    ServeServer* m_server;
};

// An accepted WebSocket of a page.
class ServeServer::Socket : public std::enable_shared_from_this<ServeServer::Socket> {
public:
    Socket(ServeServer& server, beast::tcp_stream&& stream, Slot&& slot)
        : m_server(server),
          m_slot(std::move(slot)),
          m_ws(std::move(stream)),
          m_outbox(server.m_limits.maxQueueBytes),
          m_grace(m_ws.get_executor()) {}
    // What the page sent last may still be in the WebSocket's read buffer.
    ~Socket() { m_ws.next_layer().wipeReads(); }

    void start(ServeHttp::Request request) {
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.read_message_max(m_server.m_limits.maxBody);
        m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->m_server.m_sockets.insert(self);
            self->read();
        });
    }

    void send(const std::shared_ptr<const std::string>& text) {
        if (m_closing) return;
        if (!m_outbox.push(text)) {
            cutOff(text->size());
            return;
        }
        if (m_outbox.size() == 1) write();
    }

private:
    void read() {
        m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->m_server.m_sockets.erase(self);
                return;
            }
            if (self->m_ws.got_text()) self->take();
            wipeAndConsume(self->m_buffer);
            self->read();
        });
    }

    // The message, NUL-terminated in the buffer itself (no copy of it is
    // made), to the client. The client takes NUL-terminated texts: one with
    // a NUL in it would be cut there, and is refused whole instead.
    void take() {
        const net::const_buffer message = m_buffer.cdata();
        const char* text = static_cast<const char*>(message.data());
        if (const void* nul = std::memchr(text, '\0', message.size())) {
            send(std::make_shared<const std::string>(
                nulError(static_cast<std::size_t>(static_cast<const char*>(nul) - text))));
            return;
        }
        // A block that grows is zeroed as it goes (WipingAllocator).
        static_cast<char*>(m_buffer.prepare(1).data())[0] = '\0';
        m_buffer.commit(1);
        logininfo_json_send(m_server.m_client, static_cast<const char*>(m_buffer.cdata().data()));
    }

    void write() {
        m_ws.text(true);
        m_ws.async_write(net::buffer(*m_outbox.front()),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 self->m_server.m_sockets.erase(self);
                                 self->m_grace.cancel();
                                 return;
                             }
                             self->m_outbox.pop();
                             if (self->m_closing) {
                                 self->sendClose();
                                 return;
                             }
                             if (!self->m_outbox.empty()) self->write();
                         });
    }

    // The page reads more slowly than objects come: what waits for it is
    // dropped and it is told why with close code 1008 (policy violation),
    // once the object being written has gone out. It gets kCloseGrace for
    // that; then the socket is closed.
    void cutOff(std::size_t size) {
        std::fprintf(stderr,
                     "logininfo-sim serve: closed a WebSocket that reads too slowly: %zu bytes waited for it and "
                     "%zu more came (--max-queue-bytes %zu)\n",
                     m_outbox.bytes(), size, m_server.m_limits.maxQueueBytes);
        m_closing = true;
        m_server.m_sockets.erase(shared_from_this());
        m_outbox.dropWaiting();
        m_grace.expires_after(kCloseGrace);
        m_grace.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            beast::error_code ignored;
            beast::get_lowest_layer(self->m_ws).socket().close(ignored);
        });
        if (m_outbox.empty()) sendClose();
    }

    void sendClose() {
        websocket::close_reason why(websocket::close_code::policy_error, "reads too slowly");
        m_ws.async_close(why, [self = shared_from_this()](beast::error_code) { self->m_grace.cancel(); });
    }

    ServeServer& m_server;
    Slot m_slot;
    websocket::stream<WipedReadStream> m_ws;
    WipedBuffer m_buffer;
    ServeOutbox m_outbox;
    net::steady_timer m_grace;
    bool m_closing = false;
};

// One HTTP connection: reads requests, answers them (an execute request on
// a worker), or hands the connection over to a WebSocket.
class ServeServer::Connection : public std::enable_shared_from_this<ServeServer::Connection> {
public:
    Connection(ServeServer& server, tcp::socket&& socket, Slot&& slot)
        : m_server(server), m_slot(std::move(slot)), m_stream(std::move(socket)) {}

    void read() {
        m_parser.emplace();
        m_server.m_http->prepare(*m_parser);
        // Against a page that opens connections and sends nothing, or a
        // request a byte at a time.
        m_stream.expires_after(m_server.m_limits.requestTimeout);
        http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (auto refused = ServeHttp::refusal(ec)) {
                    std::fprintf(stderr, "logininfo-sim serve: refused a request: %d %s\n", refused->result_int(),
                                 refused->body().substr(0, refused->body().size() - 1).c_str());
                    self->write(std::move(*refused));
                    return;
                }
                beast::error_code ignored;
                self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                return;
            }
            self->handle(self->m_parser->release());
            // The request's bytes, the credential perhaps among them, are
            // not kept in the buffer for the next one.
            if (self->m_buffer.size() == 0) self->wipeBuffer();
        });
    }

private:
    // Zeroes the whole block of the (empty) buffer, where the bytes read
    // before lie.
    void wipeBuffer() {
        const net::mutable_buffer all = m_buffer.prepare(m_buffer.capacity());
        explicit_bzero(all.data(), all.size());
    }

    void handle(ServeHttp::Request request) {
        ServeHttp::Outcome outcome = m_server.m_http->route(request);
        switch (outcome.action) {
            case ServeHttp::Action::Respond:
                write(std::move(outcome.response));
                return;
            case ServeHttp::Action::Upgrade:
                std::make_shared<Socket>(m_server, std::move(m_stream), std::move(m_slot))->start(std::move(request));
                return;
            case ServeHttp::Action::Execute:
                execute(std::move(request));
                return;
        }
    }

    // The body to the client's execute on a worker; the answer is written
    // on the sockets' thread. With every worker busy and the queue full the
    // page gets 503 and an error object at once.
    void execute(ServeHttp::Request request) {
        auto shared = std::make_shared<ServeHttp::Request>(std::move(request));
        // The worker hands its references on to the sockets' thread, so that
        // the connection (its socket, its place under --max-connections) is
        // let go of there, never on the worker.
        const bool queued = m_server.m_work->submit([self = shared_from_this(), shared]() mutable {
            std::string answer = logininfo_json_execute(self->m_server.m_client, shared->body().c_str());
            net::io_context& io = self->m_server.m_io;
            net::post(io, [self = std::move(self), shared = std::move(shared), answer = std::move(answer)]() mutable {
                self->write(self->m_server.m_http->executed(*shared, std::move(answer)));
            });
        });
        if (!queued) {
            std::fprintf(stderr, "logininfo-sim serve: refused an execute request: every worker is busy\n");
            write(m_server.m_http->busy(*shared));
        }
    }

    void write(ServeHttp::Response response) {
        auto kept = std::make_shared<ServeHttp::Response>(std::move(response));
        const bool keepAlive = kept->keep_alive();
        // A page that reads no answer is given as long as one that sends no
        // request.
        m_stream.expires_after(m_server.m_limits.requestTimeout);
        http::async_write(m_stream, *kept,
                          [self = shared_from_this(), kept, keepAlive](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (keepAlive) {
                                  self->read();
                                  return;
                              }
                              beast::error_code ignored;
                              self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                              self->drain();
                          });
    }

    // After the answer that ends the connection, what the peer still sends
    // (the rest of a body too large) is read and dropped, so that closing
    // with unread bytes does not reset the connection before the peer has
    // read the answer. Bounded in bytes and time.
    void drain() {
        if (m_drained >= kMaxDrained) return;
        if (m_drained == 0) m_stream.expires_after(kDrainTime);
        wipeAndConsume(m_buffer);
        m_stream.async_read_some(m_buffer.prepare(64u << 10),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec) return;
                                     self->m_drained += n;
                                     self->drain();
                                 });
    }

    ServeServer& m_server;
    Slot m_slot;
    beast::tcp_stream m_stream;
    WipedBuffer m_buffer;
    std::optional<ServeHttp::Parser> m_parser;
    std::size_t m_drained = 0;
};

ServeServer::ServeServer(const Options& options) : m_limits(options.limits) {
    // Made first: nothing is left to undo if it throws.
    std::string token = ServeToken::make();
    nlohmann::json config = {{"backend", "emulator"},
                             {"module", options.modulePath},
                             {"clock", options.simulatedClock ? "simulated" : "wall"},
                             {"trace", true},
                             {"log", {{"level", options.logLevel}, {"to", "stderr"}}}};
    if (!options.statePath.empty()) config["statePath"] = options.statePath;
    m_client = logininfo_json_create(config.dump().c_str());
    if (!m_client) {
        nlohmann::json why = nlohmann::json::parse(logininfo_json_execute(nullptr, R"({"@type":"lastError"})"));
        throw std::runtime_error("the JSON client cannot be made: " + why.value("message", std::string()));
    }
    try {
        const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options.port);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.bind(endpoint);
        m_acceptor.listen(net::socket_base::max_listen_connections);
        m_port = m_acceptor.local_endpoint().port();
        m_guard = std::make_unique<ServeGuard>(std::move(token), m_port);
        m_http = std::make_unique<ServeHttp>(*m_guard, m_port, m_limits);
        m_work = std::make_unique<ServeWork>(m_limits.workers, m_limits.maxWaitingWork);
    } catch (const boost::system::system_error& e) {
        logininfo_json_destroy(m_client);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                                 e.code().message());
    } catch (...) {
        logininfo_json_destroy(m_client);
        throw;
    }
}

ServeServer::~ServeServer() {
    stop();
    if (m_pump.joinable()) m_pump.join();
    // The workers finish what runs (their answers are posted to the stopped
    // I/O context and dropped with it) before the client goes.
    m_work.reset();
    m_sockets.clear();
    logininfo_json_destroy(m_client);
}

std::string ServeServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/?token=" + m_guard->token();
}

void ServeServer::accept() {
    m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (m_stopping.load() || !m_acceptor.is_open()) return;
        if (ec) {
            acceptFailed(ec);
            return;
        }
        m_acceptBackoff = std::chrono::milliseconds(0);
        if (m_open >= m_limits.maxConnections) {
            // Closed at once: the page sees the connection end.
            if (!m_refusingConnections)
                std::fprintf(stderr,
                             "logininfo-sim serve: closing new connections: %zu are open (--max-connections %zu)\n",
                             m_open.load(), m_limits.maxConnections);
            m_refusingConnections = true;
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            m_refusingConnections = false;
            // A WebSocket message goes out in frames of 4 KiB: without this,
            // each frame after the first waits for the page's delayed ACK.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Connection>(*this, std::move(socket), Slot(*this))->read();
        }
        accept();
    });
}

// The listening socket stays: out of descriptors or memory, accept is tried
// again after a wait that doubles up to a second (the connection waits in
// the kernel's queue meanwhile); after any other error at once.
void ServeServer::acceptFailed(const boost::system::error_code& ec) {
    if (!outOfResources(ec)) {
        std::fprintf(stderr, "logininfo-sim serve: accept failed: %s; accepting again\n", ec.message().c_str());
        net::post(m_io, [this] { accept(); });
        return;
    }
    const bool first = m_acceptBackoff.count() == 0;
    m_acceptBackoff = first ? kFirstBackoff : std::min(m_acceptBackoff * 2, kLastBackoff);
    if (first)
        std::fprintf(stderr,
                     "logininfo-sim serve: accept failed: %s; trying again in %lld ms, then up to every %lld ms\n",
                     std::strerror(ec.value()), static_cast<long long>(m_acceptBackoff.count()),
                     static_cast<long long>(kLastBackoff.count()));
    m_acceptTimer.expires_after(m_acceptBackoff);
    m_acceptTimer.async_wait([this](beast::error_code waited) {
        if (waited || m_stopping.load()) return;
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
