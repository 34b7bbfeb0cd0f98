// The logininfo-json bridge's line loop, run in this process on the built
// liblogininfo-json.so as the command line runs it, and the command line
// itself on a line nested 100,000 deep: every line but an empty one gets
// exactly one answer; a line nested too deep, one too long, one with a NUL
// byte is refused with its exact error; the request that holds the
// credential is marked and a trace hides it; the module's log lines are
// quiet by default and come where --log says; at the end of the input the
// bridge waits for every reply and still ends when the outbox, full, drops
// the object that tells it so; it refuses an outbox budget below its least.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BridgeLoop.h"
#include "logininfo/json_client.h"

namespace {

using nlohmann::json;

// Called after each request the loop (or a test) sends, once the library
// has it; set by one test at a time, while no loop runs.
std::function<void(std::string_view request)> g_afterSend;

}  // namespace

// The loop's sends pass through here on their way to the library, so that
// a test acts right after a given one.
extern "C" void logininfo_json_send(logininfo_json_client* client, const char* request_json) {
    using Send = void (*)(logininfo_json_client*, const char*);
    static const Send library = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "logininfo_json_send"));
    library(client, request_json);
    if (g_afterSend) g_afterSend(request_json ? request_json : "");
}

namespace {

constexpr const char kCredential[] = "Zq7-credential-long-enough-for-the-heap";

struct Client {
    logininfo_json_client* handle;
    explicit Client(const json& config) {
        json c = config;
        c["module"] = LINFO_MODULE_PATH;
        handle = logininfo_json_create(c.dump().c_str());
    }
    ~Client() { logininfo_json_destroy(handle); }
};

// The lines the loop writes for `input`, read `piece` bytes at a time.
std::vector<std::string> runLines(const std::string& input, const linfobridge::Options& options = {},
                                  const json& config = json::object(), std::size_t piece = 4096) {
    Client client(config);
    EXPECT_NE(client.handle, nullptr);
    if (!client.handle) return {};
    std::vector<std::string> out;
    std::size_t at = 0;
    linfobridge::run(
        client.handle, options,
        [&](char* buffer, std::size_t size) {
            std::size_t n = std::min({size, piece, input.size() - at});
            std::memcpy(buffer, input.data() + at, n);
            at += n;
            return n;
        },
        [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

// Whether a text holds the credential, as text or base64-encoded at any of
// the three alignments (past the first group of four letters, the letters
// depend on the credential only).
bool holdsCredential(std::string_view text) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string c = kCredential;
    if (text.find(c) != std::string_view::npos) return true;
    for (std::size_t lead = 0; lead < 3; ++lead) {
        std::string bytes = std::string(lead, 'x') + c, encoded;
        for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
            auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
            uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
            for (int shift : {18, 12, 6, 0}) encoded += kAlphabet[(n >> shift) & 63];
        }
        if (text.find(encoded.substr(4, 20)) != std::string_view::npos) return true;
    }
    return false;
}

// Values nested `depth` deep inside the top-level object: its member "a"
// is at depth 1, and each array adds one.
std::string nested(int depth, const std::string& tail) {
    return R"({"a":)" + std::string(static_cast<std::size_t>(depth - 1), '[') + "0" +
           std::string(static_cast<std::size_t>(depth - 1), ']') + tail + "}";
}

// What the command line, a real process, wrote on its standard output and
// standard error for `input` given on a pipe that then closes, and how it
// exited. The input is written while the output is read (a long input's
// answers would fill the output pipe while the bridge still reads), or,
// with `holdOutput`, whole before any output is read. The pipes are closed
// and the process killed on every way out; fails, naming what it waited
// for, when the bridge has not ended its output within 60 s.
struct Ran {
    std::string out, err;
    bool exited = false;
    int status = -1;  // the exit code, or 128 + the signal that ended it
};
Ran runBridge(const std::vector<std::string>& args, const std::string& input, bool holdOutput = false) {
    // A bridge that exits before it has read its input: EPIPE, not a signal.
    static const bool ignoringSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    EXPECT_TRUE(ignoringSigpipe);
    Ran ran;
    int in[2], out[2], err[2];
    if (pipe(in) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return ran;
    }
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return ran;
    }
    if (pipe(err) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        return ran;
    }
    std::vector<char*> argv{const_cast<char*>(LINFO_BRIDGE_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execv(LINFO_BRIDGE_PATH, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    struct Child {
        pid_t pid;
        int fds[3];  // the input, the output, standard error; -1 once closed
        bool reaped = false;
        ~Child() {
            for (int fd : fds) {
                if (fd >= 0) close(fd);
            }
            if (pid > 0 && !reaped) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        void closeFd(int i) {
            close(fds[i]);
            fds[i] = -1;
        }
    } child{pid, {in[1], out[0], err[0]}};
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return ran;
    }
    std::size_t written = 0;
    std::string* into[3] = {nullptr, &ran.out, &ran.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (child.fds[1] >= 0 || child.fds[2] >= 0) {
        if (written == input.size() && child.fds[0] >= 0) child.closeFd(0);  // the input ends
        const bool reading = !holdOutput || child.fds[0] < 0;
        pollfd ready[3] = {{child.fds[0], POLLOUT, 0},
                           {reading ? child.fds[1] : -1, POLLIN, 0},
                           {reading ? child.fds[2] : -1, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(ready, 3, static_cast<int>(left)) == 0) {
            ADD_FAILURE() << "the bridge did not answer its input and end its output within 60 s (" << written << " of "
                          << input.size() << " input bytes taken); it wrote: " << ran.out.substr(0, 300) << " / "
                          << ran.err.substr(0, 300);
            return ran;
        }
        if (ready[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
            ssize_t n =
                write(child.fds[0], input.data() + written, std::min<std::size_t>(input.size() - written, 4096));
            if (n < 0 && errno == EPIPE) {
                child.closeFd(0);  // gone before it read it all (a refused configuration): its output tells
                continue;
            }
            if (n < 0) {
                ADD_FAILURE() << "the bridge stopped reading its input: " << std::strerror(errno);
                return ran;
            }
            written += static_cast<std::size_t>(n);
        }
        for (int i : {1, 2}) {
            if (!(ready[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(child.fds[i], buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                child.closeFd(i);  // the output ends when the bridge exits
            }
        }
    }
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
        child.reaped = true;
        ran.exited = true;
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return ran;
}

// The configuration argument: `config` with the module of the build.
std::string configArg(const json& config) {
    json c = config;
    c["module"] = LINFO_MODULE_PATH;
    return c.dump();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

TEST(JsonBridge, EveryLineGetsOneAnswerAndWhatCannotBeTakenIsRefusedWithItsError) {
    struct Case {
        const char* label;
        std::string line;
        json extra;           // the answer's @extra; null: the answer has none
        std::string message;  // the error's message; empty: not the bridge's refusal
    } cases[] = {
        {"executed at the depth limit", nested(64, R"(,"@type":"getIds","@execute":true,"@extra":1)"), 1,
         "field 'a': getIds has no such field"},
        {"executed one past it", nested(65, R"(,"@type":"getIds","@execute":true,"@extra":2)"), json(),
         "the object nests deeper than 64 levels"},
        {"sent at the depth limit", nested(64, R"(,"@type":"getClock","@extra":3)"), 3,
         "field 'a': getClock has no such field"},
        {"sent one past it", nested(65, R"(,"@type":"getClock","@extra":4)"), json(),
         "the object nests deeper than 64 levels"},
        {"@extra read before the depth is passed",
         R"({"@extra":{"k":[5]},"@execute":true,"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
         json{{"k", {5}}}, "the object nests deeper than 64 levels"},
        {"a NUL byte", std::string(R"({"@type":"getClock","@extra":6})") + '\0' + "more", json(),
         "malformed JSON: a NUL byte at byte 32"},
        {"a NUL byte inside a string", std::string(R"({"@type":"getClock","@extra":"7)") + '\0' + "\"}", json(),
         "malformed JSON: a NUL byte at byte 32"},
        {"malformed: the client's own error", R"({"@type":"getClock","@extra":8)", 8,
         "malformed JSON at byte 31 (the text ends too soon)"},
        {"a number past a double, sent", R"({"@type":"getClock","x":1E400,"@extra":10})", json(),
         "malformed JSON at byte 29 (a number out of a double's range)"},
        {"a number past a double, executed", R"({"@type":"getIds","@execute":true,"x":-1E400,"@extra":11})", json(),
         "malformed JSON at byte 44 (a number out of a double's range)"},
        {"@execute false is sent", R"({"@type":"getClock","@execute":false,"@extra":9})", 9,
         "field '@execute': getClock has no such field"},
    };
    std::string input;
    for (const Case& c : cases) input += c.line + "\n\n";  // an empty line gets no answer
    input += R"({"@type":"getClock","@extra":"last"})";    // no newline at the end
    std::vector<std::string> lines = runLines(input);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    // A refusal and an execute's answer are written at once, the replies to
    // the lines sent in their order: each answer is matched by what it holds.
    std::vector<json> got;
    for (const std::string& l : lines) got.push_back(json::parse(l));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto it = std::find_if(got.begin(), got.end(), [&](const json& o) {
            return o.value("@extra", json()) == c.extra && o["@type"] == "error" && o.value("message", "") == c.message;
        });
        ASSERT_NE(it, got.end()) << "no answer with that @extra and message among " << json(got).dump();
        got.erase(it);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["@type"], "clock");
    EXPECT_EQ(got[0]["@extra"], "last");
}

TEST(JsonBridge, ALineIsTakenUpToItsLimitAndOnePastIsSkippedWithOneError) {
    linfobridge::Options options;
    options.maxLineBytes = 100;
    std::string atLimit = R"({"@type":"getClock","@extra":")";
    atLimit += std::string(100 - atLimit.size() - 2, 'x') + "\"}";
    ASSERT_EQ(atLimit.size(), 100u);
    std::string past = R"({"@type":"getClock","@extra":")";
    past += std::string(101 - past.size() - 2, 'y') + "\"}";
    // Read in pieces of 7 bytes and in one piece: the limit holds across reads.
    for (std::size_t piece : {std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        std::vector<std::string> lines =
            runLines(atLimit + "\n" + past + "\n" + std::string(5000, 'z') + "\n" +
                         R"({"@type":"getClock","@extra":"after"})" + "\n" + std::string(101, 'w'),
                     options, json::object(), piece);
        ASSERT_EQ(lines.size(), 5u);
        int refused = 0, clocks = 0;
        for (const std::string& l : lines) {
            if (l == R"({"@type":"error","message":"the line is longer than 100 bytes"})") ++refused;
            json o = json::parse(l);
            if (o["@type"] == "clock") {
                ++clocks;
                EXPECT_TRUE(o["@extra"] == "after" || o["@extra"].get<std::string>().size() == 100 - 32) << l;
            }
        }
        EXPECT_EQ(refused, 3);
        EXPECT_EQ(clocks, 2);
    }
}

TEST(JsonBridge, AShallowerDepthLimitIsTheBridgesOwn) {
    linfobridge::Options options;
    options.maxDepth = 3;
    std::vector<std::string> lines = runLines(
        nested(3, R"(,"@type":"getClock","@extra":1)") + "\n" + nested(4, R"(,"@extra":2,"@type":"x")"), options);
    ASSERT_EQ(lines.size(), 2u);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines[0], R"({"@extra":1,"@type":"error","message":"field 'a': getClock has no such field"})");
    EXPECT_EQ(lines[1], R"({"@type":"error","message":"the object nests deeper than 3 levels"})");
}

TEST(JsonBridge, TheRequestThatHoldsTheCredentialIsMarkedAndATraceHidesIt) {
    const std::string credential = kCredential;
    for (const char* backend : {"transport", "emulator"}) {
        SCOPED_TRACE(backend);
        json config = {{"backend", backend}, {"session", {{"uid", 1001}, {"credential", credential}}}};
        if (std::string(backend) == "emulator") config["trace"] = true;
        std::vector<std::string> lines = runLines(R"({"@type":"login","@extra":"in"})"
                                                  "\n"
                                                  R"({"@type":"syncUInfo","uid":1001,"@extra":"sync"})"
                                                  "\n",
                                                  {}, config);
        int marked = 0;
        for (const std::string& line : lines) {
            json o = json::parse(line);
            const bool profile = o["@type"] == "request" && o["uri"] == 1795;
            EXPECT_EQ(linfobridge::carriesSecret(line), profile) << line;
            EXPECT_EQ(o.contains("secret"), profile) << line;
            if (profile) {
                ++marked;
                EXPECT_EQ(o["secret"], true);
                // The transport needs the credential: the body holds it, marshalled.
                EXPECT_TRUE(holdsCredential(o["body"].get<std::string>()));
            }
            // With the emulator (and its trace, as logininfo-sim serve runs
            // it) no object holds it; with the transport only the marked body.
            const std::string shown = linfobridge::redacted(line);
            EXPECT_FALSE(holdsCredential(shown)) << shown;
            if (profile) {
                json r = json::parse(shown);
                EXPECT_EQ(r["body"], "<hidden>");
                r["body"] = o["body"];
                EXPECT_EQ(r, o) << "only the body is hidden";
            } else {
                EXPECT_EQ(shown, line);
            }
        }
        // The login's profile request and the one asked for.
        EXPECT_EQ(marked, std::string(backend) == "transport" ? 2 : 0);
    }
}

TEST(JsonBridge, TheCommandLineAnswersALineNested100000DeepWithOneError) {
    // A real process: the crash this pins was a stack overflow.
    std::string line = R"({"@execute":true,"@extra":"deep","a":)" + std::string(100000, '[') +
                       std::string(100000, ']') + "}\n" + R"({"@type":"getClock","@extra":"after"})" + "\n";
    Ran run = runBridge({configArg(json::object())}, line);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string& got = run.out;
    ASSERT_EQ(std::count(got.begin(), got.end(), '\n'), 2) << got;
    EXPECT_EQ(got.substr(0, got.find('\n')),
              R"({"@extra":"deep","@type":"error","message":"the object nests deeper than 64 levels"})");
}

// The input ends (the pipe closes) right after the last request: the bridge
// writes the reply to every one before it exits, however small the
// configuration's budget of @extra (the end of the input is no request with
// an @extra of its own), and writes nothing of its own.
TEST(JsonBridge, TheCommandLineAnswersEveryRequestBeforeItsInputEndedAndExits) {
    const std::string five = R"({"@type":"setSession","accountName":"demo","@extra":1})"
                             "\n"
                             R"({"@type":"getClock","@extra":2})"
                             "\n"
                             R"({"@type":"fault","action":"clear","@extra":3})"
                             "\n"
                             R"({"@type":"getTable","table":"QList","@extra":4})"
                             "\n"
                             R"({"@type":"getClock","@extra":"5"})";  // no newline at the end
    const std::vector<std::string> fiveReplies = {
        R"({"@extra":1,"@type":"ok"})",
        R"({"@extra":2,"@type":"clock","now":0,"simulated":true})",
        R"({"@extra":3,"@type":"ok"})",
        R"x({"@extra":4,"@type":"error","message":"there is no account database (not logged in)"})x",
        R"({"@extra":"5","@type":"clock","now":0,"simulated":true})",
    };
    std::string many;
    std::vector<std::string> manyReplies;
    for (int i = 0; i < 1000; ++i) {
        many += R"({"@type":"getClock","@extra":)" + std::to_string(i) + "}\n";
        manyReplies.push_back(R"({"@extra":)" + std::to_string(i) + R"(,"@type":"clock","now":0,"simulated":true})");
    }
    struct Case {
        const char* label;
        json config;
        const std::string& input;
        const std::vector<std::string>& replies;
    } cases[] = {
        {"five", {{"clock", "simulated"}}, five, fiveReplies},
        {"five, @extra of at most 3 bytes", {{"clock", "simulated"}, {"maxExtraBytes", 3}}, five, fiveReplies},
        {"1000", {{"clock", "simulated"}}, many, manyReplies},
        {"1000, @extra of at most 3 bytes", {{"clock", "simulated"}, {"maxExtraBytes", 3}}, many, manyReplies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ran run = runBridge({configArg(c.config)}, c.input);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(linesOf(run.out), c.replies);
    }
}

// The module's log lines: none on standard error by default; --log prints
// them there, or gives them on standard output as "log" objects in their
// place; a bad --log, or one given with the configuration's own "log", is
// refused.
TEST(JsonBridge, TheModulesLogLinesAreQuietByDefaultAndComeWhereLogSays) {
    const std::string transport = json{{"module", LINFO_MODULE_PATH}, {"backend", "transport"}}.dump();
    const std::string packet = R"({"@type":"packet","uri":12345,"body":"","@extra":"p"})"
                               "\n";
    const std::string ok = R"({"@extra":"p","@type":"ok"})"
                           "\n";
    const std::string lines =
        "[ProtocolLInfo] [login] uri,  12345\n"
        "[ProtocolLInfo] [login] LInfoReqHandler::~LInfoReqHandler\n";
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    };
    const std::vector<Case> cases = {
        {{transport}, ok, "", 0},
        {{"--log", "off", transport}, ok, "", 0},
        {{"--log", "error", transport}, ok, lines, 0},
        {{"--log", "debug:stderr", transport}, ok, lines, 0},
        {{"--log", "info:objects", transport},
         R"({"@type":"log","level":1,"module":"ProtocolLInfo","text":"[login] uri,  12345"})"
         "\n" +
             ok,
         "",
         0},
        {{json{{"module", LINFO_MODULE_PATH}, {"backend", "transport"}, {"log", {{"level", "info"}}}}.dump()},
         ok,
         lines,
         0},
        {{"--log", "info",
          json{{"module", LINFO_MODULE_PATH}, {"backend", "transport"}, {"log", {{"level", "off"}}}}.dump()},
         "",
         "logininfo-json: --log and the configuration's \"log\" both set the log: give one\n",
         1},
        {{"--log", "loud", transport},
         "",
         "--log: expected LEVEL[:stderr|objects], LEVEL off, error, warning, info or debug\n"
         "Run with --help for more information.\n",
         105},
        {{"--log", "info:file", transport},
         "",
         "--log: expected LEVEL[:stderr|objects], LEVEL off, error, warning, info or debug\n"
         "Run with --help for more information.\n",
         105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(json(c.args).dump());
        Ran ran = runBridge(c.args, packet);
        EXPECT_TRUE(ran.exited);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
        EXPECT_EQ(ran.status, c.status);
    }
}

namespace {

// Whether the favourites (SList) of the client's account database hold `sid`.
bool favouritesHold(logininfo_json_client* client, unsigned sid) {
    json table = json::parse(logininfo_json_execute(client, R"({"@type":"getTable","table":"SList"})"));
    if (table["@type"] != "table") return false;
    return std::any_of(table["rows"].begin(), table["rows"].end(),
                       [&](const json& row) { return row["dwSid"] == sid; });
}

}  // namespace

// The loop learns that every line is answered from the client's refusal of
// a request it sends after the last line. Here the outbox (the least budget
// the command line takes) is full when that refusal comes, nothing being
// taken meanwhile: the refusal is dropped, and the loop still returns, each
// reply written or counted by an overflow notice, the refusal never written.
TEST(JsonBridge, TheLoopEndsThoughTheOutboxDroppedTheRefusalThatTellsItsEnd) {
    Client client({{"clock", "simulated"}, {"maxOutboxBytes", linfobridge::kMinOutboxBytes}});
    ASSERT_NE(client.handle, nullptr);
    // The clocks' replies (about 55 bytes, less than the refusal) fill what
    // the login's objects left of the budget.
    constexpr int kClocks = 40;
    std::string input = R"({"@type":"login","@extra":"login"})"
                        "\n"
                        R"({"@type":"addFavor","sid":50002,"value":1})"
                        "\n";
    for (int i = 0; i < kClocks; ++i) input += R"({"@type":"getClock","@extra":)" + std::to_string(i) + "}\n";

    std::mutex mutex;
    std::condition_variable changed;
    bool released = false, returned = false;
    std::string marker;  // the request the loop sent after the last line
    struct Reset {
        ~Reset() { g_afterSend = nullptr; }
    } reset;
    g_afterSend = [&](std::string_view request) {
        if (!request.starts_with(R"({"@type":"logininfo-json end )") || !marker.empty()) return;
        marker = request;
        // The account database (which outlives the client, in this process)
        // shows how far the client got: the favourite the lines added, then
        // gone again by a request sent after the marker. Once it is gone,
        // the client has handled the marker and put (dropped) its refusal.
        const auto waitFor = [&](bool held, const char* what) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (favouritesHold(client.handle, 50002) != held) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ADD_FAILURE() << "the account database never showed " << what << " (waited 30 s)";
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        waitFor(true, "the favourite the lines added");
        logininfo_json_send(client.handle, R"({"@type":"removeFavor","sid":50002})");
        waitFor(false, "the favourite removed after the end marker");
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    };
    std::vector<std::string> out;
    bool taken = false;
    std::thread loop([&] {
        linfobridge::run(
            client.handle, {},
            [&](char* buffer, std::size_t size) -> std::size_t {
                if (taken) return 0;
                taken = true;
                EXPECT_LE(input.size(), size);
                std::memcpy(buffer, input.data(), input.size());
                return input.size();
            },
            [&](std::string_view line) {
                std::unique_lock<std::mutex> lock(mutex);
                // Nothing is taken from the outbox until the marker's refusal is put.
                if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; })) {
                    ADD_FAILURE() << "the loop sent no end marker after its input (waited 60 s)";
                    released = true;
                }
                out.emplace_back(line);
            });
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return returned; })) {
            ADD_FAILURE() << "the loop did not return after its input ended, its end marker's refusal dropped "
                             "(waited 60 s)";
            // The outbox is taken by now: the marker again, and its refusal comes.
            lock.unlock();
            logininfo_json_send(client.handle, marker.c_str());
        }
    }
    loop.join();
    ASSERT_FALSE(marker.empty());
    int overflows = 0, lastClock = -1;
    for (const std::string& line : out) {
        SCOPED_TRACE(line);
        json o = json::parse(line);
        EXPECT_EQ(line.find("logininfo-json end"), std::string::npos) << "the marker's refusal is the loop's own";
        if (o["@type"] == "overflow") ++overflows;
        if (o["@type"] == "clock") {
            EXPECT_GT(o["@extra"].get<int>(), lastClock) << "the replies in the order of the lines";
            lastClock = o["@extra"].get<int>();
        }
    }
    EXPECT_GE(overflows, 1);
}

// The command line takes an outbox budget of at least 1,024 bytes (the
// loop's end needs one object of about 100 bytes through it), given as the
// client takes one; a smaller one is refused before the client is made.
TEST(JsonBridge, TheCommandLineTakesAnOutboxBudgetFromItsLeast) {
    const std::string refused =
        "logininfo-json: field 'maxOutboxBytes': the bridge needs at least 1024 bytes (it learns through the "
        "outbox that every line is answered)\n";
    const std::string notABudget =
        R"(logininfo-json: {"@type":"lastError","message":"field 'maxOutboxBytes': expected a whole number of )"
        R"(bytes from 1 to 2^53"})"
        "\n";
    const std::string reply = R"({"@extra":1,"@type":"clock","now":0,"simulated":true})"
                              "\n";
    struct Case {
        json budget;
        std::string out, err;
        int status;
    } cases[] = {
        {1024, reply, "", 0},
        {"1024", reply, "", 0},
        {1024.0, reply, "", 0},
        {1023, "", refused, 1},
        {"1023", "", refused, 1},
        {1023.0, "", refused, 1},
        {1, "", refused, 1},
        // Not a budget at all: the client's own error.
        {0, "", notABudget, 1},
        {1023.5, "", notABudget, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget.dump());
        Ran ran = runBridge({configArg({{"clock", "simulated"}, {"maxOutboxBytes", c.budget}})},
                            R"({"@type":"getClock","@extra":1})"
                            "\n");
        EXPECT_TRUE(ran.exited);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
        EXPECT_EQ(ran.status, c.status);
    }
}

// The command line at the least budget, its output not read until its
// input has ended (the output pipe fills, and then the outbox): it exits
// once its input is answered, each reply written, in order, or counted by
// an overflow notice (how many are dropped depends on how far the client
// got meanwhile).
TEST(JsonBridge, TheCommandLineEndsWithAFullOutboxAtItsLeastBudget) {
    constexpr int kClocks = 3000;
    std::string input = R"({"@type":"login","@extra":"login"})"
                        "\n";
    for (int i = 0; i < kClocks; ++i) input += R"({"@type":"getClock","@extra":)" + std::to_string(i) + "}\n";
    Ran ran =
        runBridge({configArg({{"clock", "simulated"}, {"maxOutboxBytes", linfobridge::kMinOutboxBytes}})}, input, true);
    ASSERT_TRUE(ran.exited);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    uint64_t dropped = 0, clocks = 0;
    int lastClock = -1;
    for (const std::string& line : linesOf(ran.out)) {
        SCOPED_TRACE(line);
        json o = json::parse(line);
        EXPECT_EQ(line.find("logininfo-json end"), std::string::npos);
        if (o["@type"] == "overflow") dropped += o["dropped"].get<uint64_t>();
        if (o["@type"] == "clock") {
            ++clocks;
            EXPECT_GT(o["@extra"].get<int>(), lastClock);
            lastClock = o["@extra"].get<int>();
        }
    }
    EXPECT_GE(clocks + dropped, uint64_t{kClocks}) << "a reply neither written nor counted";
}
