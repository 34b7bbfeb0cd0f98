// logininfo-sim serve under load, as the real process: a flood of
// connections past its descriptor limit, a page that never reads while
// another sends large objects, a decompression bomb while another page is
// answered, a NUL in a WebSocket message. Each test runs the built
// executable with a deadline on every wait, and stops it on every path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
// happened before. Its standard error goes to a file.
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
        m_pid = fork();
        if (m_pid == 0) {
            // The child: only async-signal-safe calls until exec.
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
        m_out = out[0];
        if (m_pid < 0) throw std::runtime_error("fork");
        // The address, under the deadline.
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
    ~ServeProcess() {
        stop();
        if (m_out >= 0) close(m_out);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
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
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = -1;
    std::string m_dir, m_log, m_failure;
};

// Socket timeouts: every blocking call on the socket ends by the deadline.
void bound(int fd, std::chrono::seconds deadline = kDeadline) {
    timeval tv{static_cast<time_t>(deadline.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

struct Answer {
    unsigned status = 0;  // 0: no answer (the connection ended or the deadline passed)
    std::string body;
    std::string error;
};

// One HTTP request on a new connection; the answer, or why none came.
Answer request(net::io_context& io, const ServeProcess& s, http::verb verb, const std::string& target,
               const std::string& body = "") {
    Answer a;
    tcp::socket socket(io);
    beast::error_code ec;
    socket.connect({net::ip::make_address_v4("127.0.0.1"), s.port}, ec);
    if (ec) {
        a.error = "connect: " + ec.message();
        return a;
    }
    bound(socket.native_handle());
    http::request<http::string_body> req{verb, target, 11};
    const std::string host = "127.0.0.1:" + std::to_string(s.port);
    req.set(http::field::host, host);
    if (verb == http::verb::post) req.set(http::field::origin, "http://" + host);
    req.body() = body;
    req.prepare_payload();
    http::write(socket, req, ec);
    if (ec) {
        a.error = "write: " + ec.message();
        return a;
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    http::read(socket, buffer, parser, ec);
    if (ec) {
        a.error = "read: " + ec.message();
        return a;
    }
    a.status = parser.get().result_int();
    a.body = parser.get().body();
    return a;
}

// A page's WebSocket, its reads and writes bounded by the deadline.
struct Page {
    Page(net::io_context& io, const ServeProcess& s, int receiveBuffer = 0) : ws(io) {
        tcp::socket& socket = ws.next_layer();
        socket.open(tcp::v4());
        if (receiveBuffer)
            setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        bound(socket.native_handle());
        socket.connect({net::ip::make_address_v4("127.0.0.1"), s.port});
        const std::string host = "127.0.0.1:" + std::to_string(s.port);
        ws.set_option(websocket::stream_base::decorator(
            [host](websocket::request_type& r) { r.set(http::field::origin, "http://" + host); }));
        ws.read_message_max(64u << 20);
        ws.handshake(host, "/ws?token=" + s.token);
    }
    void send(const std::string& text) {
        ws.text(true);
        ws.write(net::buffer(text));
    }
    // The next object, or nothing with `ec` set (the deadline, a close).
    std::optional<nlohmann::json> next(beast::error_code& ec) {
        beast::flat_buffer buffer;
        ws.read(buffer, ec);
        if (ec) return std::nullopt;
        return nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
    }
    // The next object of `type` (the trace and the rest passed over).
    std::optional<nlohmann::json> nextOf(const std::string& type, beast::error_code& ec) {
        while (auto o = next(ec))
            if (o->value("@type", "") == type) return o;
        return std::nullopt;
    }
    websocket::stream<tcp::socket> ws;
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
            beast::error_code ec;
            socket->connect({net::ip::make_address_v4("127.0.0.1"), s.port}, ec);
            ASSERT_FALSE(ec) << "connection " << i << ": " << ec.message();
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
        socket->connect({net::ip::make_address_v4("127.0.0.1"), s.port});
        bound(socket->native_handle());
        net::write(*socket, net::buffer(get));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        beast::error_code ec;
        http::read(*socket, buffer, response, ec);
        ASSERT_FALSE(ec) << "connection " << i << " (within the limit): " << ec.message();
        EXPECT_EQ(response.result_int(), 200u);
        held.push_back(std::move(socket));
    }
    // The fifth: closed without an answer.
    {
        tcp::socket fifth(io);
        fifth.connect({net::ip::make_address_v4("127.0.0.1"), s.port});
        bound(fifth.native_handle());
        beast::error_code ec;
        net::write(fifth, net::buffer(get), ec);
        char byte;
        const std::size_t n = fifth.read_some(net::buffer(&byte, 1), ec);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
        EXPECT_TRUE(s.waitForLog("closing new connections: 4 are open (--max-connections 4)")) << s.log();
    }
    // The four held ones send nothing more: each is closed after the timeout.
    for (auto& socket : held) {
        char byte;
        beast::error_code ec;
        const std::size_t n = socket->read_some(net::buffer(&byte, 1), ec);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(ec, net::error::eof) << "an idle connection was not closed: " << ec.message();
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
// while one page reads nothing and another sends objects of 900 KB, with
// --max-queue-bytes at its default of 16 MiB.
constexpr long kPeakBudgetKiB = 64 * 1024;

// A page that never reads: past --max-queue-bytes what waits for it is
// dropped and it is closed with code 1008; the server's memory stays within
// the budget while the other page goes on.
TEST(ServeLoad, APageThatNeverReadsIsClosedAndTheServerStaysSmall) {
    ServeProcess s({"--clock", "simulated"});
    ASSERT_EQ(s.failure(), "");
    net::io_context io;
    Page slow(io, s, 64 << 10);
    Page fast(io, s);
    // The fast page sends and reads its answers until the slow one is cut
    // off (each answer goes to both pages).
    const std::size_t pad = 900u << 10;
    int sent = 0;
    bool cut = false;
    beast::error_code ec;
    auto round = [&] {
        fast.send(clockWithExtra(pad, sent));
        auto answer = fast.nextOf("clock", ec);
        if (!answer) return false;
        EXPECT_EQ((*answer)["@extra"]["n"], sent);
        ++sent;
        return true;
    };
    while (sent < 400 && !cut) {
        ASSERT_TRUE(round()) << "the fast page got no answer " << sent << ": " << ec.message();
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
    for (int more = sent; sent < 2 * more;) ASSERT_TRUE(round()) << "the fast page got no answer " << sent;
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
    ASSERT_TRUE(last) << ec.message();
    EXPECT_EQ((*last)["@extra"], "still");
    EXPECT_EQ(s.stop(), 0);
}

// A WebSocket message of --max-body bytes is taken; one byte more closes the
// page with 1009. A message with a NUL byte is refused whole with an error
// object, and nothing of it reaches the client.
TEST(ServeLoad, WebSocketMessagesAreBoundedAndANulIsRefused) {
    ServeProcess s({"--clock", "simulated"});
    ASSERT_EQ(s.failure(), "");
    net::io_context io;
    {
        Page page(io, s);
        const std::string head = R"({"@type":"getClock","@extra":")";
        const std::string at = head + std::string((1u << 20) - head.size() - 2, 'x') + "\"}";
        ASSERT_EQ(at.size(), 1u << 20);
        page.send(at);
        beast::error_code ec;
        auto answer = page.nextOf("clock", ec);
        ASSERT_TRUE(answer) << "no answer to a message of 1 MiB: " << ec.message();
        const std::string past = head + std::string((1u << 20) - head.size() - 1, 'x') + "\"}";
        page.send(past);
        while (page.next(ec)) {
        }
        EXPECT_EQ(ec, websocket::error::closed) << ec.message();
        EXPECT_EQ(page.ws.reason().code, 1009);
    }
    Page page(io, s);
    page.send(std::string("{\"@type\":\"getClock\"}\0{\"@type\":\"advance\"}", 41));
    beast::error_code ec;
    auto first = page.next(ec);
    while (first && (*first)["@type"] == "trace") first = page.next(ec);
    ASSERT_TRUE(first) << ec.message();
    EXPECT_EQ(first->dump(), R"({"@type":"error","message":"the message holds a NUL byte (at 20): it is not taken"})");
    page.send(R"({"@type":"getClock","@extra":1})");
    auto clock = page.next(ec);
    while (clock && (*clock)["@type"] == "trace") clock = page.next(ec);
    ASSERT_TRUE(clock) << ec.message();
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
    const std::string host = "127.0.0.1:" + std::to_string(s.port);
    // The bombs on connections of their own, read later.
    std::vector<std::unique_ptr<tcp::socket>> bombs;
    for (int i = 0; i < kBombs; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        socket->connect({net::ip::make_address_v4("127.0.0.1"), s.port});
        bound(socket->native_handle());
        http::request<http::string_body> req{http::verb::post, "/execute?token=" + s.token, 11};
        req.set(http::field::host, host);
        req.set(http::field::origin, "http://" + host);
        req.body() = bomb;
        req.prepare_payload();
        http::write(*socket, req);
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
        http::read(*socket, buffer, parser, ec);
        ASSERT_FALSE(ec) << "a bomb got no answer: " << ec.message();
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
    const std::string host = "127.0.0.1:" + std::to_string(s.port);
    std::vector<std::unique_ptr<tcp::socket>> bombs;
    s.pause();
    for (int i = 0; i < 8; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        socket->open(tcp::v4());
        // The whole request fits the send buffer: the write returns while
        // the server reads nothing.
        const int sendBuffer = 1 << 20;
        setsockopt(socket->native_handle(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        socket->connect({net::ip::make_address_v4("127.0.0.1"), s.port});
        bound(socket->native_handle());
        http::request<http::string_body> req{http::verb::post, "/execute?token=" + s.token, 11};
        req.set(http::field::host, host);
        req.set(http::field::origin, "http://" + host);
        req.body() = bomb;
        req.prepare_payload();
        beast::error_code ec;
        http::write(*socket, req, ec);
        if (ec) s.resume();
        ASSERT_FALSE(ec) << "bomb " << i << " could not be sent while the server was held: " << ec.message();
        bombs.push_back(std::move(socket));
    }
    s.resume();
    int answered = 0, refused = 0;
    for (auto& socket : bombs) {
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64u << 20);
        beast::error_code ec;
        http::read(*socket, buffer, parser, ec);
        ASSERT_FALSE(ec) << "a bomb got no answer: " << ec.message();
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
