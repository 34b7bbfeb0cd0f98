// logininfo-sim serve under load, as the real process: a flood of
// connections past its descriptor limit, a page that never reads while
// another sends objects, a decompression bomb while another page is
// answered, a NUL in a WebSocket message. Each test runs the built
// executable with a deadline on every wait, and stops it on every path
// (and the kernel kills it should this process die first).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <zlib.h>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Only a hang reaches it.
constexpr std::chrono::seconds kDeadline{90};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A running `logininfo-sim serve`, its address read from its first line;
// stopped (SIGTERM, then SIGKILL) when it goes out of scope, whatever
// happened before, also when its constructor throws; killed by the kernel
// when this process dies first (PR_SET_PDEATHSIG). Its standard error goes
// to a file.
class ServeProcess {
public:
    // With `maxFiles`, the child's descriptor limit (RLIMIT_NOFILE) is set
    // before exec.
    explicit ServeProcess(const std::vector<std::string>& extra, rlim_t maxFiles = 0) {
        m_dir = std::filesystem::temp_directory_path() / ("linfo-serve-load-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_log = m_dir + "/stderr.log";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> all = {LINFO_SIM_PATH, "--module", LINFO_MODULE_PATH, "serve"};
        all.insert(all.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // The child: only async-signal-safe calls until exec. SIGKILL
            // when the thread that forked it ends (a crash, a kill by ctest);
            // if that has happened already, it ends now.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(119);
            if (maxFiles) {
                rlimit limit{maxFiles, maxFiles};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(120);
            }
            const int err = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = open("/dev/null", O_RDONLY);
            if (err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0) _exit(121);
            execv(argv[0], argv.data());
            _exit(122);
        }
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            throw std::runtime_error("fork");
        }
        m_out = out[0];
        // The destructor does not run for a constructor that throws.
        try {
            readAddress();
        } catch (...) {
            cleanUp();
            throw;
        }
    }
    ~ServeProcess() { cleanUp(); }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // Empty when the server is up.
    const std::string& failure() const { return m_failure; }
    std::string log() const { return slurp(m_log); }
    // Waits for `text` in the standard error; false past the deadline.
    bool waitForLog(const std::string& text, std::chrono::seconds deadline = kDeadline) const {
        const auto until = Clock::now() + deadline;
        while (Clock::now() < until) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool running() const { return m_pid > 0 && kill(m_pid, 0) == 0; }
    // A line of /proc/PID/status in KiB (VmHWM, VmRSS); -1 when absent.
    long statusKiB(const std::string& name) const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
        return -1;
    }
    // Holds it still (SIGSTOP) and lets it go on (SIGCONT): what is sent
    // meanwhile waits in the kernel, to be read at once.
    void pause() { kill(m_pid, SIGSTOP); }
    void resume() { kill(m_pid, SIGCONT); }
    // Stops it: SIGTERM, at most kDeadline, then SIGKILL; its exit status.
    int stop() {
        if (m_pid <= 0) return m_status;
        kill(m_pid, SIGTERM);
        kill(m_pid, SIGCONT);
        const auto until = Clock::now() + kDeadline;
        int status = 0;
        pid_t got = 0;
        while ((got = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (got == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            status = -1;
        }
        m_pid = -1;
        m_status = status;
        return status;
    }

    uint16_t port = 0;
    std::string token;

private:
    // The address, from the first line, under the deadline.
    void readAddress() {
        std::string line;
        const auto until = Clock::now() + kDeadline;
        while (line.find('\n') == std::string::npos) {
            const int left =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) {
                m_failure = "logininfo-sim serve printed no address within the deadline; its standard error: " + log();
                return;
            }
            char buf[256];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) {
                m_failure = "logininfo-sim serve ended without printing its address; its standard error: " + log();
                return;
            }
            line.append(buf, static_cast<std::size_t>(n));
        }
        std::smatch m;
        const std::string first = line.substr(0, line.find('\n'));
        if (!std::regex_match(first, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))"))) {
            m_failure = "not the address of the page: " + first;
            return;
        }
        port = static_cast<uint16_t>(std::stoi(m[1]));
        token = m[2];
    }
    void cleanUp() {
        stop();
        if (m_out >= 0) close(m_out);
        m_out = -1;
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = -1;
    std::string m_dir, m_log, m_failure;
};

// How one wait ended: the handler's error (net::error::timed_out past the
// deadline) and the bytes it moved.
struct Waited {
    beast::error_code ec;
    std::size_t bytes = 0;
};

// Runs the one asynchronous operation that `start` begins on `socket` until
// its handler has run or `deadline` has passed. Past it the socket is
// closed, which ends the operation (its handler runs, aborted, before this
// returns), and the wait ends with net::error::timed_out. Asio's blocking
// calls cannot be bounded with SO_RCVTIMEO: they take its EAGAIN for "not
// ready" and wait again, with no timeout.
template <class Start>
Waited within(tcp::socket& socket, Start&& start, Clock::duration deadline = kDeadline) {
    struct State {
        bool done = false;
        Waited result;
    };
    auto state = std::make_shared<State>();
    std::forward<Start>(start)([state](beast::error_code ec, auto... moved) {
        state->done = true;
        state->result.ec = ec;
        if constexpr (sizeof...(moved) == 1) state->result.bytes = (static_cast<std::size_t>(moved), ...);
    });
    auto& io = static_cast<net::io_context&>(socket.get_executor().context());
    io.restart();
    const auto until = Clock::now() + deadline;
    while (!state->done && io.run_one_until(until) > 0) {
    }
    if (state->done) return state->result;
    beast::error_code ignored;
    socket.close(ignored);
    io.restart();
    while (!state->done && io.run_one_for(std::chrono::seconds(10)) > 0) {
    }
    return {net::error::timed_out, 0};
}

// A connection to the server, by the deadline.
Waited connectTo(tcp::socket& socket, const ServeProcess& s) {
    return within(socket, [&](auto handler) {
        socket.async_connect({net::ip::make_address_v4("127.0.0.1"), s.port}, std::move(handler));
    });
}

struct Answer {
    unsigned status = 0;  // 0: no answer (the connection ended or the deadline passed)
    std::string body;
    std::string error;
};

// Writes `req` on `socket` and reads its answer, each by the deadline; the
// answer, or why none came.
Answer roundTrip(tcp::socket& socket, const http::request<http::string_body>& req) {
    Answer a;
    if (const Waited w = within(socket, [&](auto handler) { http::async_write(socket, req, std::move(handler)); });
        w.ec) {
        a.error = "writing the request: " + w.ec.message();
        return a;
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    if (const Waited w =
            within(socket, [&](auto handler) { http::async_read(socket, buffer, parser, std::move(handler)); });
        w.ec) {
        a.error = "reading the answer: " + w.ec.message();
        return a;
    }
    a.status = parser.get().result_int();
    a.body = parser.get().body();
    return a;
}

http::request<http::string_body> requestFor(const ServeProcess& s, http::verb verb, const std::string& target,
                                            const std::string& body = "") {
    http::request<http::string_body> req{verb, target, 11};
    const std::string host = "127.0.0.1:" + std::to_string(s.port);
    req.set(http::field::host, host);
    if (verb == http::verb::post) req.set(http::field::origin, "http://" + host);
    req.body() = body;
    req.prepare_payload();
    return req;
}

// One HTTP request on a new connection; the answer, or why none came.
Answer request(net::io_context& io, const ServeProcess& s, http::verb verb, const std::string& target,
               const std::string& body = "") {
    tcp::socket socket(io);
    if (const Waited w = connectTo(socket, s); w.ec) return {0, "", "connecting: " + w.ec.message()};
    return roundTrip(socket, requestFor(s, verb, target, body));
}

// A page's WebSocket, its reads and writes bounded by the deadline; a
// connection, handshake or write that fails throws, naming what failed.
struct Page {
    Page(net::io_context& io, const ServeProcess& s, int receiveBuffer = 0) : ws(io) {
        tcp::socket& socket = ws.next_layer();
        socket.open(tcp::v4());
        if (receiveBuffer)
            setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (const Waited w = connectTo(socket, s); w.ec)
            throw std::runtime_error("a page's connection: " + w.ec.message());
        // A client's frame goes out in pieces of 4 KiB (masked one after
        // another): with Nagle's algorithm each piece after the first would
        // wait for the delayed ACK of the one before.
        socket.set_option(tcp::no_delay(true));
        const std::string host = "127.0.0.1:" + std::to_string(s.port);
        ws.set_option(websocket::stream_base::decorator(
            [host](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
        ws.read_message_max(64u << 20);
        const std::string target = "/ws?token=" + s.token;
        if (const Waited w =
                within(socket, [&](auto handler) { ws.async_handshake(host, target, std::move(handler)); });
            w.ec)
            throw std::runtime_error("a page's WebSocket handshake: " + w.ec.message());
    }
    void send(const std::string& text) {
        ws.text(true);
        if (const Waited w =
                within(ws.next_layer(), [&](auto handler) { ws.async_write(net::buffer(text), std::move(handler)); });
            w.ec)
            throw std::runtime_error("a page's message of " + std::to_string(text.size()) +
                                     " bytes could not be sent: " + w.ec.message());
    }
    // The next object, or nothing with `ec` set (the deadline, a close).
    std::optional<nlohmann::json> next(beast::error_code& ec) {
        beast::flat_buffer buffer;
        ec = within(ws.next_layer(), [&](auto handler) { ws.async_read(buffer, std::move(handler)); }).ec;
        if (ec) return std::nullopt;
        return nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
    }
    // The next object of `type`, or nothing with `ec` set. The trace and
    // the rest are passed over; the last passed over but a trace is kept in
    // `passedOver` (its first 300 bytes) for the failure's message.
    std::optional<nlohmann::json> nextOf(const std::string& type, beast::error_code& ec) {
        while (auto o = next(ec)) {
            const std::string got = o->value("@type", "");
            if (got == type) return o;
            if (got != "trace") passedOver = o->dump().substr(0, 300);
        }
        return std::nullopt;
    }
    // The next object that is not a trace.
    std::optional<nlohmann::json> nextButTrace(beast::error_code& ec) {
        auto o = next(ec);
        while (o && o->value("@type", "") == "trace") o = next(ec);
        return o;
    }
    websocket::stream<tcp::socket> ws;
    std::string passedOver;
};

std::string clockWithExtra(std::size_t bytes, int n) {
    return nlohmann::json{{"@type", "getClock"}, {"@extra", {{"n", n}, {"pad", std::string(bytes, 'p')}}}}.dump();
}

}  // namespace

// More connections than the server has descriptors: accept fails with
// EMFILE, the server waits and tries again, and once the flood is gone the
// next page is answered.
TEST(ServeLoad, AFloodPastTheDescriptorLimitLeavesTheServerAccepting) {
#if defined(__SANITIZE_ADDRESS__)
    // The asan preset adds UndefinedBehaviorSanitizer, which cannot check a
    // virtual call in a process out of descriptors (it reads the object
    // through a pipe it cannot open) and stops the server with a false
    // report on Boost's error categories; the other presets run this test.
    GTEST_SKIP() << "not under UndefinedBehaviorSanitizer: its vptr check needs descriptors";
#endif
    // This process holds the flood: its own limit goes up to the hard one.
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_max < 1300) GTEST_SKIP() << "the hard descriptor limit " << own.rlim_max << " is below 1,300";
    const rlimit saved = own;
    own.rlim_cur = own.rlim_max;
    setrlimit(RLIMIT_NOFILE, &own);
    struct Restore {
        rlimit r;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &r); }
    } restore{saved};

    // The connection limit above the descriptor limit, so that accept runs
    // out of descriptors first.
    ServeProcess s({"--max-connections", "5000"}, 1024);
    ASSERT_EQ(s.failure(), "");
    net::io_context io;
    {
        std::vector<std::unique_ptr<tcp::socket>> flood;
        for (int i = 0; i < 1100; ++i) {
            auto socket = std::make_unique<tcp::socket>(io);
            const Waited w = connectTo(*socket, s);
            ASSERT_FALSE(w.ec) << "connecting the flood's connection " << i << ": " << w.ec.message();
            flood.push_back(std::move(socket));
        }
        ASSERT_TRUE(s.waitForLog("accept failed: Too many open files; trying again in 50 ms"))
            << "the server did not run out of descriptors: " << s.log();
    }
    // The flood closed: a page is answered.
    const Answer a = request(io, s, http::verb::get, "/?token=" + s.token);
    EXPECT_EQ(a.status, 200u) << "no answer after the flood (" << a.error << "): " << s.log();
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.stop(), 0);
}

// --max-connections open at once are served; one more is closed at once.
// A connection that sends nothing is closed after --request-timeout, which
// frees its place.
TEST(ServeLoad, ConnectionsPastTheLimitAreClosedAndIdleOnesTimeOut) {
    ServeProcess s({"--max-connections", "4", "--request-timeout", "2"});
    ASSERT_EQ(s.failure(), "");
    net::io_context io;
    const std::string host = "127.0.0.1:" + std::to_string(s.port);
    const std::string get = "GET /?token=" + s.token + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    // Four connections, each answered once and kept open.
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        const Waited w = connectTo(*socket, s);
        ASSERT_FALSE(w.ec) << "connecting connection " << i << " (within the limit): " << w.ec.message();
        const Answer a = roundTrip(*socket, requestFor(s, http::verb::get, "/?token=" + s.token));
        ASSERT_EQ(a.status, 200u) << "the answer on connection " << i << " (within the limit): " << a.error;
        held.push_back(std::move(socket));
    }
    // The fifth: closed without an answer.
    {
        tcp::socket fifth(io);
        const Waited connected = connectTo(fifth, s);
        ASSERT_FALSE(connected.ec) << "connecting the fifth connection: " << connected.ec.message();
        // Its write may fail: the server may have closed it already.
        within(fifth, [&](auto handler) { net::async_write(fifth, net::buffer(get), std::move(handler)); });
        char byte;
        const Waited w =
            within(fifth, [&](auto handler) { fifth.async_read_some(net::buffer(&byte, 1), std::move(handler)); });
        EXPECT_EQ(w.bytes, 0u);
        EXPECT_TRUE(w.ec == net::error::eof || w.ec == net::error::connection_reset)
            << "the fifth connection (past the limit) was not closed: " << w.ec.message();
        EXPECT_TRUE(s.waitForLog("closing new connections: 4 are open (--max-connections 4)")) << s.log();
    }
    // The four held ones send nothing more: each is closed after the timeout.
    for (auto& socket : held) {
        char byte;
        const Waited w =
            within(*socket, [&](auto handler) { socket->async_read_some(net::buffer(&byte, 1), std::move(handler)); });
        EXPECT_EQ(w.bytes, 0u);
        EXPECT_EQ(w.ec, net::error::eof) << "an idle connection was not closed: " << w.ec.message();
    }
    // Their places are free again.
    Answer a;
    const auto until = Clock::now() + kDeadline;
    do {
        a = request(io, s, http::verb::get, "/?token=" + s.token);
    } while (a.status == 0 && Clock::now() < until);
    EXPECT_EQ(a.status, 200u) << "no place freed within the deadline: " << a.error;
    EXPECT_EQ(s.stop(), 0);
}

// The budget of the load test below: the server's peak resident memory
// while one page reads nothing and another sends objects of 64 KiB, with
// --max-queue-bytes at its default of 16 MiB.
constexpr long kPeakBudgetKiB = 64 * 1024;

// The padding of the load test's objects: their @extra ({"n":N,"pad":"…"})
// just within the client's 64 KiB, the longest it answers with.
constexpr std::size_t kPad = (std::size_t{64} << 10) - 32;

// A page that never reads: past --max-queue-bytes what waits for it is
// dropped and it is closed with code 1008; the server's memory stays within
// the budget while the other page goes on.
TEST(ServeLoad, APageThatNeverReadsIsClosedAndTheServerStaysSmall) {
    ServeProcess s({"--clock", "simulated"});
    ASSERT_EQ(s.failure(), "");
    net::io_context io;
    Page slow(io, s, 64 << 10);
    Page fast(io, s);
    // The fast page sends and reads their answers until the slow one is
    // cut off (each answer goes to both pages). The 16 MiB of the queue and
    // the sockets' buffers (a few MiB) fill in some 330 answers. It sends
    // a batch before it reads: the server's messages go out in frames of
    // 4 KiB, and one at a time each would wait for a delayed ACK.
    constexpr int kBatch = 16;
    constexpr int kMostUntilCut = static_cast<int>(4 * (std::size_t{16} << 20) / kPad);
    int sent = 0;
    bool cut = false;
    beast::error_code ec;
    auto round = [&] {
        for (int i = 0; i < kBatch; ++i) fast.send(clockWithExtra(kPad, sent + i));
        for (int i = 0; i < kBatch; ++i, ++sent) {
            auto answer = fast.nextOf("clock", ec);
            if (!answer) return false;
            EXPECT_EQ((*answer)["@extra"]["n"], sent);
        }
        return true;
    };
    while (sent < kMostUntilCut && !cut) {
        ASSERT_TRUE(round()) << "the fast page got no clock answer to object " << sent << " (" << ec.message()
                             << "); the last object passed over: "
                             << (fast.passedOver.empty() ? "none" : fast.passedOver);
        cut = s.log().find("closed a WebSocket that reads too slowly") != std::string::npos;
    }
    ASSERT_TRUE(cut) << "the page that reads nothing was not cut off after " << sent << " objects: " << s.log();
    // The slow page reads now: what was under way, then the close frame
    // (within the server's grace of 10 s).
    std::optional<nlohmann::json> o;
    int got = 0;
    while ((o = slow.next(ec))) ++got;
    EXPECT_EQ(ec, websocket::error::closed) << "the slow page was not closed with a close frame: " << ec.message();
    EXPECT_EQ(slow.ws.reason().code, 1008);
    EXPECT_EQ(slow.ws.reason().reason, "reads too slowly");
    EXPECT_LT(got, sent) << "the slow page got what was dropped";
    // As many objects again: nothing is kept for the page that is gone.
    for (const int past = 2 * sent; sent < past;)
        ASSERT_TRUE(round()) << "after the cut, the fast page got no clock answer to object " << sent << " ("
                             << ec.message() << "); the last object passed over: "
                             << (fast.passedOver.empty() ? "none" : fast.passedOver);
    const long peak = s.statusKiB("VmHWM");
    ASSERT_GT(peak, 0);
    RecordProperty("VmHWM_KiB", std::to_string(peak));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::printf("peak resident memory %ld KiB (not held to the budget under a sanitizer)\n", peak);
#else
    EXPECT_LT(peak, kPeakBudgetKiB) << "the server's peak resident memory";
#endif
    // The fast page is served still.
    fast.send(R"({"@type":"getClock","@extra":"still"})");
    auto last = fast.nextOf("clock", ec);
    ASSERT_TRUE(last) << "the fast page got no clock answer at the end: " << ec.message();
    EXPECT_EQ((*last)["@extra"], "still");
    EXPECT_EQ(s.stop(), 0);
}

// A WebSocket message of 1 MiB (the fixed limit) reaches the client and is
// answered; one byte more closes the page with 1009. A message with a NUL
// byte is refused whole with an error object, and nothing of it reaches the
// client.
TEST(ServeLoad, WebSocketMessagesAreBoundedAndANulIsRefused) {
    ServeProcess s({"--clock", "simulated"});
    ASSERT_EQ(s.failure(), "");
    net::io_context io;
    {
        Page page(io, s);
        beast::error_code ec;
        // Two messages of 1 MiB: the client answers the one padded with
        // white space; the other's @extra is longer than its 64 KiB, which
        // its error says (only the client sees that).
        const std::string head = R"({"@type":"getClock","@extra":")";
        const std::string spaced = R"({"@type":"getClock","@extra":"spaced")";
        const std::string past = head + std::string((1u << 20) - head.size() - 1, 'x') + "\"}";
        ASSERT_EQ(past.size(), (1u << 20) + 1);
        struct Case {
            std::string message;
            std::string answer;
        };
        const Case cases[] = {
            {spaced + std::string((1u << 20) - spaced.size() - 1, ' ') + "}", R"("spaced")"},
            {past.substr(0, head.size()) + past.substr(head.size() + 1),
             R"x({"@type":"error","message":"field '@extra': longer than 65536 bytes (the reply carries no @extra)"})x"},
        };
        for (const Case& c : cases) {
            ASSERT_EQ(c.message.size(), 1u << 20);
            page.send(c.message);
            auto answer = page.nextButTrace(ec);
            ASSERT_TRUE(answer) << "no answer to a message of 1 MiB (" << c.answer << "): " << ec.message();
            if ((*answer)["@type"] == "clock")
                EXPECT_EQ((*answer)["@extra"].dump(), c.answer);
            else
                EXPECT_EQ(answer->dump(), c.answer);
        }
        page.send(past);
        while (page.next(ec)) {
        }
        EXPECT_EQ(ec, websocket::error::closed)
            << "a message of 1 MiB and a byte did not close the page: " << ec.message();
        EXPECT_EQ(page.ws.reason().code, 1009);
    }
    Page page(io, s);
    page.send(std::string("{\"@type\":\"getClock\"}\0{\"@type\":\"advance\"}", 41));
    beast::error_code ec;
    auto first = page.nextButTrace(ec);
    ASSERT_TRUE(first) << "no answer to the message with a NUL: " << ec.message();
    EXPECT_EQ(first->dump(), R"({"@type":"error","message":"the message holds a NUL byte (at 20): it is not taken"})");
    page.send(R"({"@type":"getClock","@extra":1})");
    auto clock = page.nextButTrace(ec);
    ASSERT_TRUE(clock) << "no answer to the getClock after the NUL: " << ec.message();
    EXPECT_EQ((*clock)["@type"], "clock");
    EXPECT_EQ((*clock)["@extra"], 1);
    EXPECT_EQ(s.stop(), 0);
}

namespace {

std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned{static_cast<unsigned char>(bytes[i])} << 16) |
                           (unsigned{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                           unsigned{static_cast<unsigned char>(bytes[i + 2])};
        for (int k = 18; k >= 0; k -= 6) out += digits[(v >> k) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = unsigned{static_cast<unsigned char>(bytes[i])} << 16;
        if (i + 1 < bytes.size()) v |= unsigned{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A decode request of the compressed section of 1962 that inflates to 64 MiB
// of zeros: some 87 KB.
std::string bombRequest() {
    const std::string zeros(std::size_t{64} << 20, '\0');
    uLongf size = compressBound(zeros.size());
    std::string stream(size, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
              zeros.size(), 9);
    stream.resize(size);
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    const std::string section =
        u32(static_cast<uint32_t>(zeros.size())) + u32(static_cast<uint32_t>(stream.size())) + stream;
    return nlohmann::json{{"@type", "decode"}, {"uri", 1962}, {"body", base64(section)}}.dump();
}

}  // namespace

// Decodes of a decompression bomb run on the workers: while they run, another
// page loads the page and gets its WebSocket answers; each bomb gets its
// answer (bounded, or an error); past the workers and the queue an execute
// request gets 503 and an error object at once.
TEST(ServeLoad, ABombOnTheWorkersLeavesTheOtherPagesAnswered) {
    // One worker and three waiting: the four bombs run one after the other.
    constexpr int kBombs = 4;
    ServeProcess s({"--clock", "simulated", "--workers", "1", "--max-waiting", "3"});
    ASSERT_EQ(s.failure(), "");
    const std::string bomb = bombRequest();
    net::io_context io;
    // The bombs on connections of their own, read later.
    std::vector<std::unique_ptr<tcp::socket>> bombs;
    for (int i = 0; i < kBombs; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        const Waited connected = connectTo(*socket, s);
        ASSERT_FALSE(connected.ec) << "connecting bomb " << i << ": " << connected.ec.message();
        const auto req = requestFor(s, http::verb::post, "/execute?token=" + s.token, bomb);
        const Waited w = within(*socket, [&](auto handler) { http::async_write(*socket, req, std::move(handler)); });
        ASSERT_FALSE(w.ec) << "sending bomb " << i << ": " << w.ec.message();
        bombs.push_back(std::move(socket));
    }
    // Meanwhile the other page: loaded, and answered on its WebSocket.
    const Answer page = request(io, s, http::verb::get, "/?token=" + s.token);
    EXPECT_EQ(page.status, 200u) << page.error;
    Page other(io, s);
    other.send(R"({"@type":"getClock","@extra":"other"})");
    beast::error_code ec;
    auto clock = other.nextOf("clock", ec);
    ASSERT_TRUE(clock) << "the other page got no answer: " << ec.message();
    EXPECT_EQ((*clock)["@extra"], "other");
    // The other page did not wait for the bombs: the last of them, which
    // waits for the three before it on the one worker, has no answer yet.
    // (On the sockets' thread, as before, the page came after them all.)
    std::vector<pollfd> polled;
    for (auto& socket : bombs) polled.push_back({socket->native_handle(), POLLIN, 0});
    ASSERT_GE(poll(polled.data(), polled.size(), 0), 0);
    int answered = 0;
    for (const pollfd& p : polled) answered += (p.revents & POLLIN) ? 1 : 0;
    EXPECT_LT(answered, kBombs) << "the other page was answered only after every bomb";
    // The bombs' answers, each bounded or an error.
    for (auto& socket : bombs) {
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64u << 20);
        const Waited w =
            within(*socket, [&](auto handler) { http::async_read(*socket, buffer, parser, std::move(handler)); });
        ASSERT_FALSE(w.ec) << "a bomb got no answer: " << w.ec.message();
        EXPECT_EQ(parser.get().result_int(), 200u);
        const std::string& body = parser.get().body();
        EXPECT_LT(body.size(), std::size_t{1} << 20) << "an answer that is not bounded";
        const auto answer = nlohmann::json::parse(body);
        EXPECT_TRUE(answer["@type"] == "message" || answer["@type"] == "error") << body.substr(0, 200);
    }
    EXPECT_EQ(s.stop(), 0);
}

// With the worker busy and no room to wait, an execute request is answered
// at once with 503 and an error object; once the worker is free, with its
// answer. Eight bombs wait whole in the kernel while the server is held
// still; let go, it reads them one after another, and those read while the
// first runs find no room.
TEST(ServeLoad, ExecuteRequestsPastTheQueueGet503AtOnce) {
    ServeProcess s({"--clock", "simulated", "--workers", "1", "--max-waiting", "0"});
    ASSERT_EQ(s.failure(), "");
    const std::string bomb = bombRequest();
    net::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> bombs;
    s.pause();
    for (int i = 0; i < 8; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        socket->open(tcp::v4());
        // The whole request fits the send buffer: the write returns while
        // the server reads nothing.
        const int sendBuffer = 1 << 20;
        setsockopt(socket->native_handle(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // The server is held: the kernel completes the connection.
        const Waited connected = connectTo(*socket, s);
        if (connected.ec) s.resume();
        ASSERT_FALSE(connected.ec) << "connecting bomb " << i
                                   << " while the server was held: " << connected.ec.message();
        const auto req = requestFor(s, http::verb::post, "/execute?token=" + s.token, bomb);
        const Waited w = within(*socket, [&](auto handler) { http::async_write(*socket, req, std::move(handler)); });
        if (w.ec) s.resume();
        ASSERT_FALSE(w.ec) << "bomb " << i << " could not be sent while the server was held: " << w.ec.message();
        bombs.push_back(std::move(socket));
    }
    s.resume();
    int answered = 0, refused = 0;
    for (auto& socket : bombs) {
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64u << 20);
        const Waited w =
            within(*socket, [&](auto handler) { http::async_read(*socket, buffer, parser, std::move(handler)); });
        ASSERT_FALSE(w.ec) << "a bomb got no answer: " << w.ec.message();
        if (parser.get().result_int() == 503) {
            ++refused;
            EXPECT_EQ(
                parser.get().body(),
                R"({"@type":"error","message":"the server is busy: 1 execute requests run and 0 wait; try again later"})");
            EXPECT_EQ(parser.get()[http::field::retry_after], "1");
        } else {
            ++answered;
            EXPECT_EQ(parser.get().result_int(), 200u);
        }
    }
    EXPECT_GE(answered, 1);
    EXPECT_GE(refused, 1) << "no execute request found the worker busy";
    EXPECT_TRUE(s.waitForLog("refused an execute request: every worker is busy"));
    // The worker frees its place just after its answer has gone: the next
    // request is answered once it has (503 says to try again meanwhile).
    Answer after;
    const auto until = Clock::now() + kDeadline;
    do {
        after = request(io, s, http::verb::post, "/execute?token=" + s.token, R"({"@type":"listTables"})");
    } while (after.status == 503u && Clock::now() < until);
    EXPECT_EQ(after.status, 200u) << after.error;
    EXPECT_EQ(s.stop(), 0);
}

// The module's log lines: none on the server's standard error by default
// (nor with --log off); with --log, each there as the JSON client prints it.
TEST(ServeLoad, TheModulesLogLinesGoToStandardErrorOnlyWithLog) {
    const std::string line = "[ProtocolLInfo] [login] LInfoUserMgr::syncUInfo, uid= 1001\n";
    struct Case {
        std::vector<std::string> args;
        bool logged;
    };
    const Case cases[] = {
        {{}, false}, {{"--log", "off"}, false}, {{"--log", "error"}, true}, {{"--log", "debug"}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(nlohmann::json(c.args).dump());
        ServeProcess s(c.args);
        ASSERT_EQ(s.failure(), "");
        net::io_context io;
        {
            Page page(io, s);
            page.send(R"({"@type":"login"})");
            page.send(R"({"@type":"getClock","@extra":"after"})");
            beast::error_code ec;
            auto clock = page.nextOf("clock", ec);
            ASSERT_TRUE(clock) << "no answer to the getClock after the login: " << ec.message();
        }
        if (c.logged) {
            EXPECT_TRUE(s.waitForLog(line)) << "waited for the login's log line; the standard error: " << s.log();
        }
        EXPECT_EQ(s.stop(), 0);
        if (!c.logged) {
            EXPECT_EQ(s.log().find("[ProtocolLInfo]"), std::string::npos) << s.log();
        }
    }
}
