#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "ServeGuard.h"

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
// Boost.Beast); another takes the client's objects and hands them to it.
class ServeServer {
public:
    struct Options {
        uint16_t port = 0;       // 0: a free port the kernel picks
        std::string modulePath;  // liblogininfo.so
        std::string statePath;   // the emulator's starting state; empty: the demo account
        bool simulatedClock = false;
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
    friend class Connection;
    friend class Socket;

    void accept();
    void toClients(const std::shared_ptr<const std::string>& text);
    void pump();

    logininfo_json_client* m_client = nullptr;
    boost::asio::io_context m_io{1};
    boost::asio::ip::tcp::acceptor m_acceptor{m_io};
    uint16_t m_port = 0;
    std::unique_ptr<ServeGuard> m_guard;
    std::set<std::shared_ptr<Socket>> m_sockets;  // open WebSockets; the I/O thread only
    std::atomic<bool> m_stopping{false};
    std::thread m_pump;
};
