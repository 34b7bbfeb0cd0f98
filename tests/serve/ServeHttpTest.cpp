// The HTTP side of logininfo-sim serve without sockets: raw request bytes
// through Beast's parser, the guard and the routes, as the server and the
// fuzz target run them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServeHttp.h"

namespace {

namespace http = boost::beast::http;

// Parentheses matter here: they give 64 copies of 'a', while braces would make a two-character
// string.
const std::string kToken(64, 'a');
constexpr uint16_t kPort = 8123;
// The port is spelled out here and in kOrigin, so both must change together with kPort. The guard
// is built from kPort and compares requests against it.
const std::string kHost = "127.0.0.1:8123";
const std::string kOrigin = "http://127.0.0.1:8123";

// What the tests compare of one outcome, copied into plain values so that nothing refers to the
// response after run() returns.
struct Handled {
    bool complete = false;
    ServeHttp::Action action = ServeHttp::Action::Respond;
    unsigned status = 0;
    bool keepAlive = false;
    std::string body;
    std::string allow;
    std::size_t contentLength = 0;
    std::size_t consumed = 0;
};

// Builds a new guard and ServeHttp for each call, so no request can affect a later one. All the
// bytes are handed over at once; consumed is filled in by handle() itself.
Handled run(const std::string& bytes, const ServeLimits& limits = ServeLimits{}) {
    const ServeGuard guard(kToken, kPort);
    const ServeHttp served(guard, kPort, limits);
    Handled h;
    auto outcome = served.handle(bytes, h.consumed);
    // No outcome means that the request is not whole yet. The caller sees complete == false and
    // the other results at their defaults.
    if (!outcome) return h;
    h.complete = true;
    h.action = outcome->action;
    h.status = outcome->response.result_int();
    h.keepAlive = outcome->response.keep_alive();
    h.body = outcome->response.body();
    h.allow = std::string(outcome->response[http::field::allow]);
    // Taken from the header and not from the body's size, because a HEAD answer announces a length
    // without having a body. The empty check is needed since std::stoul throws on an empty string.
    const auto length = outcome->response[http::field::content_length];
    if (!length.empty()) h.contentLength = std::stoul(std::string(length));
    return h;
}

// Each field in extra must end with its own CRLF: the last CRLF added here is the blank line that
// ends the headers. Without it the request would stay incomplete.
std::string get(const std::string& method, const std::string& target, const std::string& extra = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: " + kHost + "\r\n" + extra + "\r\n";
}

// Always sends a matching Origin and the body's true length, so a refusal comes from the target,
// the extra fields or the limits. Fields in extra end with CRLF, as in get().
std::string post(const std::string& target, const std::string& body, const std::string& extra = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: " + kHost + "\r\nOrigin: " + kOrigin +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

}  // namespace

TEST(ServeHttp, EachRequestGetsItsRouteOrItsRefusal) {
    using A = ServeHttp::Action;
    const std::string page = "/?token=" + kToken;
    // Leaves Origin out, so that each WebSocket case decides whether to send one.
    const std::string ws =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        const char* label;
        std::string bytes;
        A action;
        unsigned status;  // for Respond
        bool keepAlive;
    };
    // Among the answers given directly, only the page and the plain 404 keep the connection open;
    // the other refusals close it, as does the page when the client asks for that.
    const std::vector<Case> cases = {
        {"the page", get("GET", page), A::Respond, 200, true},
        {"the page, closing", get("GET", page, "Connection: close\r\n"), A::Respond, 200, false},
        {"no token", get("GET", "/"), A::Respond, 401, false},
        {"another host", "GET " + page + " HTTP/1.1\r\nHost: evil.example:8123\r\n\r\n", A::Respond, 403, false},
        {"execute", post("/execute?token=" + kToken, "{}"), A::Execute, 0, false},
        {"execute without the token", post("/execute", "{}"), A::Respond, 401, false},
        {"GET of execute", get("GET", "/execute?token=" + kToken), A::Respond, 405, false},
        {"POST of the page", post(page, "{}"), A::Respond, 405, false},
        {"elsewhere", get("GET", "/nothing?token=" + kToken), A::Respond, 404, true},
        {"a WebSocket", get("GET", "/ws?token=" + kToken, ws + "Origin: " + kOrigin + "\r\n"), A::Upgrade, 0, false},
        {"a WebSocket without the token", get("GET", "/ws", ws + "Origin: " + kOrigin + "\r\n"), A::Respond, 401,
         false},
        {"a WebSocket without an origin", get("GET", "/ws?token=" + kToken, ws), A::Respond, 403, false},
        {"a WebSocket elsewhere", get("GET", "/?token=" + kToken, ws + "Origin: " + kOrigin + "\r\n"), A::Respond, 404,
         false},
        {"not HTTP", "HELLO\r\n\r\n", A::Respond, 400, false},
        {"a bad version", "GET / HTTP/9.9\r\nHost: " + kHost + "\r\n\r\n", A::Respond, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Handled h = run(c.bytes);
        ASSERT_TRUE(h.complete);
        // Even a refused request must be consumed to its last byte, body included. Input answered
        // with 400 is exempt, as parsing may stop partway through it.
        if (c.status != 400) {
            EXPECT_EQ(h.consumed, c.bytes.size());
        }
        EXPECT_EQ(h.action, c.action);
        // Execute and Upgrade are carried out by the caller, so the status and keepAlive columns
        // of those rows are not compared.
        if (c.action != A::Respond) continue;
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.keepAlive, c.keepAlive);
        if (c.status != 200) {
            EXPECT_EQ(h.body.find("<script"), std::string::npos);
        }
    }
    // A 405 names the methods its own route takes, so the two routes must differ here.
    EXPECT_EQ(run(get("GET", "/execute?token=" + kToken)).allow, "POST");
    EXPECT_EQ(run(post(page, "{}")).allow, "GET, HEAD");
}

// HEAD is GET without the body: the same status and Content-Length.
TEST(ServeHttp, HeadIsAnsweredAsGetWithoutABody) {
    const Handled got = run(get("GET", "/?token=" + kToken));
    const Handled head = run(get("HEAD", "/?token=" + kToken));
    ASSERT_TRUE(head.complete);
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.body, "");
    // Keeps the next comparison meaningful: with an empty page, a missing Content-Length would
    // also read as 0 and match.
    EXPECT_GT(got.body.size(), 1000u);
    EXPECT_EQ(head.contentLength, got.body.size());
    EXPECT_EQ(run(get("HEAD", "/")).status, 401u);
}

// A body of --max-body bytes is taken; one byte more gets 413 (before the
// body is read: the Content-Length says it).
TEST(ServeHttp, ABodyPastTheLimitGets413) {
    ServeLimits limits;
    limits.maxBody = 1000;
    const std::string target = "/execute?token=" + kToken;
    // Blanks are not a JSON object, yet the action is Execute: at this stage only the body's size
    // counts, not its content.
    const Handled at = run(post(target, std::string(1000, ' ')), limits);
    ASSERT_TRUE(at.complete);
    EXPECT_EQ(at.action, ServeHttp::Action::Execute);
    const Handled past = run(post(target, std::string(1001, ' ')), limits);
    ASSERT_TRUE(past.complete);
    EXPECT_EQ(past.action, ServeHttp::Action::Respond);
    EXPECT_EQ(past.status, 413u);
    EXPECT_FALSE(past.keepAlive);
    EXPECT_EQ(past.body, "the request's body is too large\n");
    // The default: 1 MiB.
    EXPECT_EQ(run(post(target, std::string(1u << 20, ' '))).action, ServeHttp::Action::Execute);
    EXPECT_EQ(run(post(target, std::string((1u << 20) + 1, ' '))).status, 413u);
}

// Header fields of the header limit's bytes (after the request line, the
// blank line included) are taken; one byte more gets 431.
TEST(ServeHttp, HeadersPastTheLimitGet431) {
    for (const std::size_t limit : {std::size_t{2000}, std::size_t{16} << 10}) {
        SCOPED_TRACE(limit);
        ServeLimits limits;
        limits.maxHeader = limit;
        const std::string line = "GET /?token=" + kToken + " HTTP/1.1\r\n";
        const std::string fields = "Host: " + kHost + "\r\nX-Pad: ";
        // For a limit of 2000, fields takes 29 bytes and the ending 4, which leaves 1967 for the
        // padding. The subtraction is unsigned, so a limit under 33 would wrap around.
        const std::string pad(limit - fields.size() - 4, 'p');  // then "\r\n\r\n"
        const std::string at = line + fields + pad + "\r\n\r\n";
        // Checks the arithmetic above, so that the next two requests really sit at the limit and
        // one byte past it.
        ASSERT_EQ(at.size() - line.size(), limit);
        const Handled ok = run(at, limits);
        ASSERT_TRUE(ok.complete);
        EXPECT_EQ(ok.status, 200u);
        const Handled refused = run(line + fields + pad + "p\r\n\r\n", limits);
        ASSERT_TRUE(refused.complete);
        EXPECT_EQ(refused.status, 431u);
        EXPECT_FALSE(refused.keepAlive);
        EXPECT_EQ(refused.body, "the request's headers are too large\n");
    }
}

// A request cut short is no request yet: the server waits for the rest (and
// closes the connection after --request-timeout).
TEST(ServeHttp, ARequestCutShortIsNotAnswered) {
    const std::string whole = post("/execute?token=" + kToken, "{\"@type\":\"listTables\"}");
    // The cuts fall before the first byte, inside the request line, just before the line end that
    // closes the headers, and one byte short of the full body.
    for (std::size_t n : {std::size_t{0}, std::size_t{5}, whole.find("\r\n\r\n"), whole.size() - 1}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(run(whole.substr(0, n)).complete);
    }
    // Two requests in a row: the first is handled, the second left.
    const std::string two = get("GET", "/?token=" + kToken) + get("GET", "/");
    // The second request has no token and would get 401, so the 200 shows which one was answered.
    // The consumed count tells where the next request starts.
    const Handled first = run(two);
    EXPECT_EQ(first.status, 200u);
    EXPECT_EQ(first.consumed, get("GET", "/?token=" + kToken).size());
}

TEST(ServeHttp, BusyAndExecutedAnswersAreJsonWithTheRequestsConnection) {
    const ServeGuard guard(kToken, kPort);
    ServeLimits limits;
    // Two different numbers, so that the busy message below would show it if they were swapped.
    limits.workers = 2;
    limits.maxWaitingWork = 3;
    const ServeHttp served(guard, kPort, limits);
    // Beast writes HTTP/1.1 as 11. These two answers are built by direct calls, since handle()
    // only reports Execute and leaves the running to its caller.
    ServeHttp::Request request{http::verb::post, "/execute?token=" + kToken, 11};
    request.keep_alive(true);
    const ServeHttp::Response busy = served.busy(request);
    EXPECT_EQ(busy.result_int(), 503u);
    EXPECT_EQ(busy[http::field::content_type], "application/json");
    EXPECT_EQ(busy[http::field::retry_after], "1");
    EXPECT_EQ(
        busy.body(),
        R"({"@type":"error","message":"the server is busy: 2 execute requests run and 3 wait; try again later"})");
    EXPECT_TRUE(busy.keep_alive());
    const ServeHttp::Response done = served.executed(request, R"({"@type":"ok"})");
    EXPECT_EQ(done.result_int(), 200u);
    EXPECT_EQ(done.body(), R"({"@type":"ok"})");
}
