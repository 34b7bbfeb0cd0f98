// serve_fuzzer: any bytes as what a connection sends `logininfo-sim serve`.
// The bytes go through the server's own request handling without sockets
// (ServeHttp: Beast's parser with the server's limits, the guard, the
// routes), one request after another while the connection stays open.
//
// Checks, besides not crashing or tripping a sanitizer: each request read
// whole gets exactly one outcome, and a response is well formed (Beast reads
// it back whole, with the same status and body) and refusals carry no page;
// a request that reaches the page, the WebSocket or execute names this
// server (Host) and carries the token, and the page is never served to one
// that does not; what is not a whole request gets no answer (the connection
// waits, then closes).
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "FuzzSupport.h"
#include "ServeHttp.h"

#define CHECK(cond)                                           \
    do {                                                      \
        if (!(cond)) ::fuzz::fail(#cond, __FILE__, __LINE__); \
    } while (0)

namespace {

namespace http = boost::beast::http;

// The seeds carry this token and port (fuzz/corpus/serve_fuzzer).
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr uint16_t kPort = 8123;

bool namesThisServer(std::string_view request) {
    return request.find("127.0.0.1:8123") != std::string_view::npos ||
           request.find("localhost:8123") != std::string_view::npos;
}

// The response as it goes out, read back by Beast.
void checkWellFormed(const ServeHttp::Response& response, bool head) {
    std::ostringstream out;
    out << response;
    const std::string wire = out.str();
    http::response_parser<http::string_body> parser;
    parser.body_limit(std::size_t{16} << 20);
    if (head) parser.skip(true);
    boost::beast::error_code ec;
    std::size_t used = 0;
    while (!parser.is_done() && used < wire.size()) {
        const std::size_t n = parser.put(boost::asio::buffer(wire.data() + used, wire.size() - used), ec);
        used += n;
        if (ec || n == 0) break;
    }
    CHECK(!ec && parser.is_done());
    CHECK(used == wire.size());
    CHECK(parser.get().result_int() == response.result_int());
    CHECK(parser.get().body() == (head ? std::string() : response.body()));
    if (response.result_int() != 200) CHECK(response.body().find("<script") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const ServeGuard guard(kToken, kPort);
    ServeLimits limits;
    limits.maxBody = 4096;
    limits.maxHeader = 2048;
    static const ServeHttp served(guard, kPort, limits);

    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A connection: requests one after another while it stays open.
    for (int requests = 0; requests < 64 && !bytes.empty(); ++requests) {
        std::size_t consumed = 0;
        auto outcome = served.handle(bytes, consumed);
        if (!outcome) return 0;  // not a whole request: no answer, the connection waits and closes
        CHECK(consumed <= bytes.size());
        const std::string_view request = bytes.substr(0, consumed);
        // A HEAD request that was read gets headers only; one that could not
        // be read (400, 413, 431) gets its refusal with a body, and the
        // connection closes.
        const unsigned status = outcome->response.result_int();
        const bool head = request.substr(0, 5) == "HEAD " && status != 400 && status != 413 && status != 431;
        const bool served200 = outcome->action == ServeHttp::Action::Respond && outcome->response.result_int() == 200;
        if (outcome->action != ServeHttp::Action::Respond || served200) {
            // Only a request with the token, naming this server, gets this far.
            CHECK(request.find(kToken) != std::string_view::npos);
            CHECK(namesThisServer(request));
        }
        if (outcome->action == ServeHttp::Action::Respond) {
            checkWellFormed(outcome->response, head);
            if (!outcome->response.keep_alive()) return 0;  // the connection ends with this answer
        } else if (outcome->action == ServeHttp::Action::Upgrade) {
            CHECK(request.find("/ws") != std::string_view::npos);
            return 0;  // the connection is a WebSocket from here on
        } else {
            CHECK(request.substr(0, 5) == "POST ");
            // The answers the server may give it, well formed too.
            ServeHttp::Request shell{http::verb::post, "/execute", 11};
            checkWellFormed(served.busy(shell), false);
            checkWellFormed(served.executed(shell, R"({"@type":"ok"})"), false);
        }
        if (consumed == 0) return 0;
        bytes.remove_prefix(consumed);
    }
    return 0;
}
