#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "ServeGuard.h"
#include "ServeHttp.h"
#include "ServeWork.h"

struct logininfo_json_client;

// `logininfo-sim serve`: the module against the emulator through the JSON
// client (liblogininfo-json), and a page in the browser that drives it. The
// server listens on 127.0.0.1 only and answers:
//
//   GET /?token=T          the page (embedded at build time)
//   GET /ws?token=T        a WebSocket: each text message from the page is
//                          one object handed to the client
//                          (logininfo_json_send); every object the client
//                          gives (logininfo_json_receive) goes to every page
//   POST /execute?token=T  the body, one object, to logininfo_json_execute;
//                          its answer is the response (getTable, getFieldSet…)
//
// ServeGuard decides what gets through; a refused request gets a status and
// one line of text, never the page. One thread runs the sockets (Boost.Asio,
// Boost.Beast); another takes the client's objects and hands them to it; the
// execute requests run on workers (ServeWork) and their answers are handed
// back to the sockets' thread. ServeLimits bounds what the pages may cost.
class ServeServer {
public:
    struct Options {
        uint16_t port = 0;       // 0: a free port the kernel picks
        std::string modulePath;  // liblogininfo.so
        std::string statePath;   // the emulator's starting state; empty: the demo account
        bool simulatedClock = false;
        // The JSON client's log level ("off" ... "debug"); its lines go to
        // standard error.
        std::string logLevel = "off";
        ServeLimits limits;
    };

    // Makes the client and listens; throws std::runtime_error with the reason.
    explicit ServeServer(const Options& options);
    ~ServeServer();
    ServeServer(const ServeServer&) = delete;
    ServeServer& operator=(const ServeServer&) = delete;

    uint16_t port() const { return m_port; }
    // The page's address, with the token.
    std::string url() const;
    // Serves until SIGINT or SIGTERM (or stop()).
    void run();
    // Any thread.
    void stop();

private:
    class Connection;
    class Socket;
    class Slot;
    friend class Connection;
    friend class Socket;

    void accept();
    void acceptFailed(const boost::system::error_code& ec);
    void toClients(const std::shared_ptr<const std::string>& text);
    void pump();

    // Declared before the I/O context: the handlers it still holds when it
    // is destroyed release their connections, which give their slot back.
    ServeLimits m_limits;
    // Connections open (Slot): counted on the I/O thread; a connection let go
    // of elsewhere (a worker that failed to hand it back) counts down there.
    std::atomic<std::size_t> m_open{0};
    bool m_refusingConnections = false;  // the last accepted one was over the limit (logged once)
    std::chrono::milliseconds m_acceptBackoff{0};
    logininfo_json_client* m_client = nullptr;
    boost::asio::io_context m_io{1};
    boost::asio::ip::tcp::acceptor m_acceptor{m_io};
    boost::asio::steady_timer m_acceptTimer{m_io};
    uint16_t m_port = 0;
    std::unique_ptr<ServeGuard> m_guard;
    std::unique_ptr<ServeHttp> m_http;
    std::unique_ptr<ServeWork> m_work;
    std::set<std::shared_ptr<Socket>> m_sockets;  // open WebSockets; the I/O thread only
    std::atomic<bool> m_stopping{false};
    std::thread m_pump;
};
