// logininfo-sim as a user runs it: the built executable, its standard output
// and standard error kept apart, and its exit code (0 all passed, 1 an
// expectation failed, 2 a usage or input error).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "emulator/HexText.h"
#include "emulator/NumberText.h"
#include "sox/CompressedSection.h"
#include "sox/Value.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LINFO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LINFO_SANITIZED 1
#endif
#endif

namespace {

// The code stays -1 when the child could not be started or was ended by a signal, so it can't be
// mistaken for the exit codes 0, 1 and 2 that the tests expect.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// A file that is missing or empty gives an empty string, so a child that never started shows up
// through Outcome::code and not through an error here.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The resident memory of a running process, in bytes (0 once it is gone).
std::size_t residentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Waits for the process to exit and returns its exit code. A process that
// has not exited after two minutes, or that holds more than 2 GiB (an input
// that it reads without bound), is killed and the test fails naming it.
int awaitExit(pid_t pid, const std::vector<std::string>& command) {
    constexpr std::size_t kMostResident = std::size_t{2} << 30;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::string name;
    for (const std::string& a : command) name += (name.empty() ? "" : " ") + a.substr(0, 80);
    while (true) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const std::size_t resident = residentOf(pid);
        const bool late = std::chrono::steady_clock::now() > deadline;
        if (late || resident > kMostResident) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << name << (late ? ": did not exit within two minutes" : ": grew past 2 GiB") << "; killed";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs logininfo-sim with `args` (after --module and the built module, unless
// `args` names the module itself), standard input from `input`.
Outcome sim(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    const std::string dir = std::filesystem::temp_directory_path() / ("linfo-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/out", err = dir + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {LINFO_SIM_PATH};
    if (std::find(args.begin(), args.end(), "--module") == args.end())
        all.insert(all.end(), {"--module", LINFO_MODULE_PATH});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, LINFO_SIM_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        o.code = awaitExit(pid, all);
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = slurp(out);
    o.err = slurp(err);
    std::filesystem::remove_all(dir);
    return o;
}

// As sim(), for a command that might not end (serve): past `deadline` it is
// killed and `timedOut` is set.
Outcome simWithin(const std::vector<std::string>& args, std::chrono::seconds deadline, bool& timedOut) {
    const std::string dir = std::filesystem::temp_directory_path() / ("linfo-cli-serve-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/out", err = dir + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {LINFO_SIM_PATH, "--module", LINFO_MODULE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome o;
    timedOut = false;
    if (posix_spawn(&pid, LINFO_SIM_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        int status = 0;
        pid_t got = 0;
        while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) usleep(10000);
        if (got == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = slurp(out);
    o.err = slurp(err);
    std::filesystem::remove_all(dir);
    return o;
}

#if !defined(LINFO_SANITIZED)
// The peak resident memory of logininfo-sim run with `args`, read from
// /proc/PID/status (VmHWM) as the process stops at its exit, before its
// memory is gone: the child is traced and stopped there. (The rusage of a
// child is no measure: it counts the peak of the process it was spawned
// from as well.) Returns 0 when it could not be measured; sets `code`.
std::size_t peakOfTracedRun(const std::vector<std::string>& args, int& code) {
    std::vector<std::string> all = {LINFO_SIM_PATH, "--module", LINFO_MODULE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(LINFO_SIM_PATH, argv.data());
        _exit(127);
    }
    code = -1;
    if (pid < 0) return 0;
    std::size_t peak = 0;
    bool optionsSet = false;
    for (int status = 0; waitpid(pid, &status, 0) == pid;) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (!WIFSTOPPED(status)) continue;
        int deliver = 0;
        if (!optionsSet && WSTOPSIG(status) == SIGTRAP) {
            // Stopped after the exec: stop again at the exit.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
            optionsSet = true;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/status");
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("VmHWM:", 0) == 0) peak = std::stoull(line.substr(6)) * 1024;
            }
        } else {
            deliver = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver)));
    }
    return peak;
}
#endif

// A scratch directory, removed at the end; converts to its path.
class ScratchFiles {
public:
    explicit ScratchFiles(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / ("linfo-cli-" + name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFiles() { std::filesystem::remove_all(m_path); }
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(m_path / name, std::ios::binary) << text;
        return (m_path / name).string();
    }
    operator std::string() const { return m_path.string(); }
    std::string operator+(const std::string& tail) const { return m_path.string() + tail; }
    friend std::string operator+(const std::string& head, const ScratchFiles& dir) {
        return head + dir.m_path.string();
    }

private:
    std::filesystem::path m_path;
};

std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

// The inflated bytes of a component listing (1962) `plainBytes` long: as
// many numbers (zeros) as fit, a text of the bytes left over.
std::string listing(std::size_t plainBytes) {
    const std::size_t numbers = (plainBytes - 13) / 4;
    const std::size_t text = plainBytes - 13 - 4 * numbers;
    std::string out = std::string("\x01", 1) + le32(7) + le32(static_cast<uint32_t>(text)) + std::string(text, 't') +
                      le32(static_cast<uint32_t>(numbers));
    out.resize(plainBytes, '\0');
    return out;
}

// A 1962 body, as hex: a compressed section holding `plain`, deflated as
// tightly as zlib can (a bomb of 32 MiB of zeros in some 32 KB).
std::string section(const std::string& plain) {
    std::string stream(compressBound(static_cast<uLong>(plain.size())), '\0');
    uLongf size = static_cast<uLongf>(stream.size());
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                        static_cast<uLong>(plain.size()), 9),
              Z_OK);
    stream.resize(size);
    return HexText::encode(le32(static_cast<uint32_t>(plain.size())) + le32(static_cast<uint32_t>(stream.size())) +
                           stream);
}

}  // namespace

// serve takes no address but 127.0.0.1: any other is a usage error, and the
// server never starts. (Were one taken, the server would run: it is killed
// at the deadline and the case fails saying so.)
TEST(CommandLine, ServeRefusesEveryAddressButTheLoopback) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"serve", "--bind", "0.0.0.0"}, "logininfo-sim: serve: --bind 0.0.0.0: the server listens on 127.0.0.1 only"},
        {{"serve", "--bind", "::"}, "logininfo-sim: serve: --bind ::: the server listens on 127.0.0.1 only"},
        {{"serve", "--bind", "127.0.0.2"},
         "logininfo-sim: serve: --bind 127.0.0.2: the server listens on 127.0.0.1 only"},
        {{"serve", "--max-connections", "0"}, "logininfo-sim: --max-connections: Value 0 not in range 1 to 100000"},
        {{"serve", "--workers", "17"}, "logininfo-sim: --workers: Value 17 not in range 1 to 16"},
        {{"serve", "--max-queue-bytes", "65535"},
         "logininfo-sim: --max-queue-bytes: Value 65535 not in range 65536 to 4294967296"},
        {{"serve", "--request-timeout", "0"}, "logininfo-sim: --request-timeout: Value 0 not in range 1 to 3600"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        bool timedOut = false;
        Outcome o = simWithin(c.args, std::chrono::seconds(60), timedOut);
        ASSERT_FALSE(timedOut) << "the server started and ran for 60 s instead of refusing; its output: " << o.out;
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.error) << o.err;
    }
}

// Usage and input errors: exit 2, one line on standard error that says what
// is wrong, nothing on standard output.
TEST(CommandLine, UsageAndInputErrorsGoToStandardErrorWithExitTwo) {
    const std::string scn = std::string(LINFO_SOURCE_DIR) + "/tests/scenarios";
    // Files that are no scenario, or one past a bound: a line of 16 bytes in
    // a file of 17.
    const ScratchFiles bad("bad");
    bad.write("nul.scn", std::string("note\nnote \0x\n", 13));
    bad.write("latin1.scn", "note caf\xe9\n");
    bad.write("sixteen.scn", "note 0123456789a\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the first line of standard error
    };
    const Case cases[] = {
        {{"dmeo"}, "logininfo-sim: unknown subcommand \"dmeo\" (one of demo, run, decode, encode, info, serve)"},
        {{}, "logininfo-sim: A subcommand is required"},
        {{"run", "nosuch.scn"}, "logininfo-sim: cannot open nosuch.scn: No such file or directory"},
        {{"run", scn}, "logininfo-sim: " + scn + " is a directory, not a scenario file"},
        {{"run", "-", "-"}, "logininfo-sim: - (standard input) may be given once"},
        {{"run", "--nope", scn + "/profile.scn"}, "logininfo-sim: The following argument was not expected: --nope"},
        {{"decode", "abc", "00"},
         "logininfo-sim: decode: expected a URI from 0 to 4294967295 (decimal or 0x hex), got \"abc\""},
        {{"decode", "--", "-5", "00"},
         "logininfo-sim: decode: expected a URI from 0 to 4294967295 (decimal or 0x hex), got \"-5\""},
        {{"decode", "99999999999", "00"},
         "logininfo-sim: decode: expected a URI from 0 to 4294967295 (decimal or 0x hex), got \"99999999999\""},
        {{"decode", "1795", "0x0g"}, "logininfo-sim: decode: the body is not hex: not a hex digit: 'g' at 4"},
        {{"decode", "7", "00"}, "logininfo-sim: decode: no message is known for URI 7"},
        {{"run", "--state", "/nonexistent.json", scn + "/profile.scn"}, "logininfo-sim: "},
        {{"run", "/dev/zero"},
         "logininfo-sim: /dev/zero is not a regular file (a device, a pipe or a socket), not a scenario file (- reads "
         "standard input)"},
        {{"run", bad + "/nul.scn"},
         "logininfo-sim: " + bad + "/nul.scn is not text: line 2 has a NUL byte at column 6"},
        {{"run", bad + "/latin1.scn"},
         "logininfo-sim: " + bad + "/latin1.scn is not text: line 1 has a byte that is not UTF-8 at column 9"},
        {{"run", "--max-line-bytes", "15", bad + "/sixteen.scn"},
         "logininfo-sim: " + bad + "/sixteen.scn has a line longer than 15 bytes (--max-line-bytes) (line 1)"},
        {{"run", "--max-file-bytes", "16", bad + "/sixteen.scn"},
         "logininfo-sim: " + bad + "/sixteen.scn is larger than 16 bytes (--max-file-bytes)"},
        {{"run", "--max-include-depth", "257", scn + "/profile.scn"},
         "logininfo-sim: --max-include-depth: Value 257 not in range 0 to 256"},
        {{"run", "--max-line-bytes", "0", scn + "/profile.scn"},
         "logininfo-sim: --max-line-bytes: Value 0 not in range 1 to 268435456"},
        {{"run", "--max-line-bytes", "268435457", scn + "/profile.scn"},
         "logininfo-sim: --max-line-bytes: Value 268435457 not in range 1 to 268435456"},
        {{"run", "--max-file-bytes", "0", scn + "/profile.scn"},
         "logininfo-sim: --max-file-bytes: Value 0 not in range 1 to 1099511627776"},
        {{"decode", "--max-output-bytes", "268435457", "1962", "00"},
         "logininfo-sim: --max-output-bytes: Value 268435457 not in range 1 to 268435456"},
        {{"decode", "--max-inflate-bytes", "67108865", "1962", "00"},
         "logininfo-sim: --max-inflate-bytes: Value 67108865 not in range 1 to 67108864"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        Outcome o = sim(c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')).substr(0, c.error.size()), c.error) << o.err;
    }
}

TEST(CommandLine, OptionsGoBeforeOrAfterTheSubcommandAndHexTakes0x) {
    // The body bytes e9 03 00 00 are a little-endian 32-bit number: 0x03e9 is 1001, the uid in the
    // output. The second call names the same message in hex, as 0x907 is 9 * 256 + 7 = 2311.
    Outcome before = sim({"decode", "2311", "0xE9030000"});
    EXPECT_EQ(before.code, 0) << before.err;
    EXPECT_EQ(before.out, "request 2311 PSyncMListReq {uid=1001}\n");
    // --module after the subcommand, the URI in hex, the bytes as the
    // transcript prints them, with blanks.
    Outcome after = sim({"decode", "0x907", "e9 03 00 00", "--request", "--module", LINFO_MODULE_PATH});
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.out, "request 2311 PSyncMListReq {uid=1001}\n");
    // Neither side decodes: an input error.
    Outcome neither = sim({"decode", "2311", "e903"});
    EXPECT_EQ(neither.code, 2);
    EXPECT_EQ(neither.err.substr(0, neither.err.find('\n')),
              "logininfo-sim: request 2311 PSyncMListReq: cannot be decoded: pop_uint32: not enough data");
}

// decode builds the value tree of one message under 256 MiB (with its
// inflate budget raised to the module's): a compressed listing (1962) whose
// tree takes exactly that is shown, one whose text is
// one byte longer is refused before its tree is made, exit 2.
TEST(CommandLine, DecodeShowsAValueTreeAtItsBudgetAndRefusesOneBytePast) {
    const std::size_t limit = std::size_t{256} << 20;
    // The record's four fields and their names, then a slot a number.
    const std::size_t record = 4 * sizeof(sox::Value::Field) + std::string("firstsecondtextvalues").size();
    const std::size_t zeros = (limit - record) / sizeof(sox::Value);
    const std::size_t text = limit - record - zeros * sizeof(sox::Value);
    auto u32 = [](std::size_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    };
    auto body = [&](std::size_t textBytes) {
        const std::string plain = std::string(1, '\x01') + u32(7) + u32(textBytes) + std::string(textBytes, 'a') +
                                  u32(zeros) + std::string(4 * zeros, '\0');
        std::string stream;
        EXPECT_TRUE(sox::zip::deflateBytes(plain, stream));
        return HexText::encode(u32(plain.size()) + u32(stream.size()) + stream);
    };
    Outcome at = sim({"decode", "1962", body(text), "--response", "--wide", "--max-inflate-bytes", "67108864"});
    EXPECT_EQ(at.code, 0) << at.err;
    EXPECT_EQ(at.err, "");
    const std::string head = "response 1962 PGetZipComponentInfoBigRes {first=1, second=7, text=\"" +
                             std::string(text, 'a') + "\", values=[0, 0, ";
    EXPECT_EQ(at.out.substr(0, head.size()), head);
    EXPECT_EQ(at.out.size(), head.size() - 6 + 3 * zeros - 2 + std::string("]}\n").size());
    Outcome past = sim({"decode", "1962", body(text + 1), "--response", "--wide", "--max-inflate-bytes", "67108864"});
    EXPECT_EQ(past.code, 2);
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(past.err,
              "logininfo-sim: response 1962 PGetZipComponentInfoBigRes: cannot be shown: the value is larger than "
              "268435456 bytes\n");
}

// One session per file, each reported by name, the totals at the end; the
// exit code says whether all passed.
TEST(CommandLine, EachFileIsASessionOfItsOwn) {
    const std::string dir = std::filesystem::temp_directory_path() / ("linfo-cli-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string first = dir + "/first.scn", second = dir + "/second.scn", bad = dir + "/bad.scn";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the child reads it. Its two expect lines are what "2 passed" counts; login is
    // a step and adds nothing to the totals.
    std::ofstream(first) << "login\nexpect request 1795 service UInfo\nexpect rows tblLoginSList 4\n";
    // In a session of its own, the second file starts logged out.
    std::ofstream(second) << "expect notable tblLoginSList\nexpect nofields tblLoginUInfo\n";
    std::ofstream(bad) << "advance 2\n";

    Outcome o = sim({"run", "--no-hex", first, second});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("# " + first + ": 2 passed, 0 failed\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("# " + second + ": 2 passed, 0 failed\n"), std::string::npos);
    // Picks out the last line. The search for a line break starts one character before the final
    // one, so it finds the break that ends the line before.
    EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1), "4 passed, 0 failed\n");
    EXPECT_EQ(o.err, "");

    // The same two files in one session: the login from the first is still in effect, so both
    // expectations of the second, which describe a logged-out state, fail and the exit code
    // becomes 1.
    Outcome shared = sim({"run", "--no-hex", "--one-session", first, second});
    EXPECT_EQ(shared.code, 1) << shared.out;
    EXPECT_NE(shared.out.find("# " + second + ": 0 passed, 2 failed\n"), std::string::npos) << shared.out;

    // A step that can't be read gives 2 even though the first file passes. The column is 9 because
    // "advance " takes up columns 1 to 8. The ERROR line itself goes to standard output, among the
    // results, while standard error gets only the count.
    Outcome error = sim({"run", "--no-hex", first, bad});
    EXPECT_EQ(error.code, 2);
    EXPECT_NE(error.out.find("ERROR " + bad + ":1:9: a duration needs its unit: 2ms, 2s, 2m or 2h"), std::string::npos)
        << error.out;
    EXPECT_EQ(error.err, "logininfo-sim: 1 step could not be read or run (the ERROR lines above)\n");
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, HelpListsTheExitCodes) {
    Outcome o = sim({"--help"});
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("Exit codes: 0 all passed, 1 an expectation failed, 2 a usage or input error"),
              std::string::npos)
        << o.out;
    // Help for a subcommand is a success too, and the option used for shared sessions above has to
    // be listed there.
    Outcome run = sim({"run", "--help"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("--one-session"), std::string::npos) << run.out;
}

// Files at the bounds are played; standard input is read one bounded line
// at a time, so an endless line (/dev/zero) ends in one error; includes nest
// as deep as --max-include-depth says, up to its most, 256.
TEST(CommandLine, RunReadsWithinItsBounds) {
    const ScratchFiles dir("bounds");
    const std::string sixteen = dir.write("sixteen.scn", "note 0123456789a\n");
    Outcome at = sim({"run", "--no-hex", "--max-line-bytes", "16", "--max-file-bytes", "17", sixteen});
    EXPECT_EQ(at.code, 0) << at.out << at.err;
    EXPECT_NE(at.out.find("0123456789a"), std::string::npos) << at.out;

    Outcome zero = sim({"run", "--no-hex", "--wide", "--max-line-bytes", "64", "-"}, "/dev/zero");
    EXPECT_EQ(zero.code, 2) << zero.err;
    EXPECT_NE(zero.out.find("ERROR stdin:1: cannot read the line: a line longer than 64 bytes (--max-line-bytes); "
                            "the rest of stdin is not read\n"),
              std::string::npos)
        << zero.out;
    // By default the line holds 4 MiB, and no more.
    Outcome endless = sim({"run", "--no-hex", "--wide", "-"}, "/dev/zero");
    EXPECT_EQ(endless.code, 2);
    EXPECT_NE(endless.out.find("ERROR stdin:1: cannot read the line: a line longer than 4,194,304 bytes "
                               "(--max-line-bytes); the rest of stdin is not read\n"),
              std::string::npos)
        << endless.out.substr(0, 2000);
    // Steps from a file on standard input are played as before.
    const std::string steps = dir.write("steps.scn", "login\nexpect request 1795 service UInfo\n");
    Outcome piped = sim({"run", "--no-hex", "-"}, steps);
    EXPECT_EQ(piped.code, 0) << piped.out;
    EXPECT_NE(piped.out.find("# stdin: 1 passed, 0 failed\n"), std::string::npos) << piped.out;

    for (int i = 0; i < 257; ++i)
        dir.write("c" + std::to_string(i) + ".scn", "include c" + std::to_string(i + 1) + ".scn\n");
    dir.write("c257.scn", "note the end of the chain\n");
    // c1 to c257: 256 includes.
    Outcome deepest = sim({"run", "--no-hex", "--max-include-depth", "256", dir + "/c1.scn"});
    EXPECT_EQ(deepest.code, 0) << deepest.err;
    EXPECT_NE(deepest.out.find("the end of the chain"), std::string::npos);
    Outcome past = sim({"run", "--no-hex", "--wide", "--max-include-depth", "256", dir + "/c0.scn"});
    EXPECT_EQ(past.code, 2);
    EXPECT_NE(past.out.find("ERROR " + dir + "/c256.scn:1:9: includes nest at most 256 deep (--max-include-depth): " +
                            dir + "/c257.scn is not read\n"),
              std::string::npos)
        << past.out.substr(past.out.size() > 3000 ? past.out.size() - 3000 : 0);
}

// decode shows a long text shortened as the transcript does, unless --wide;
// what it prints stays within --max-output-bytes (exit 2 past it, nothing
// printed), and a compressed section inflates to at most
// --max-inflate-bytes (4 MiB by default).
TEST(CommandLine, DecodePrintsWithinItsBudgets) {
    auto withText = [](const std::string& text) {
        return std::string("\x01", 1) + le32(7) + le32(static_cast<uint32_t>(text.size())) + text + le32(1) + le32(5);
    };
    const std::string a64(64, 'a'), a65(65, 'a');
    EXPECT_EQ(sim({"decode", "--response", "1962", section(withText(a64))}).out,
              "response 1962 PGetZipComponentInfoBigRes {first=1, second=7, text=\"" + a64 + "\", values=[5]}\n");
    EXPECT_EQ(sim({"decode", "--response", "1962", section(withText(a65))}).out,
              "response 1962 PGetZipComponentInfoBigRes {first=1, second=7, text=<65 bytes: \"" + std::string(24, 'a') +
                  "…\">, values=[5]}\n");
    EXPECT_EQ(sim({"decode", "--response", "--wide", "1962", section(withText(a65))}).out,
              "response 1962 PGetZipComponentInfoBigRes {first=1, second=7, text=\"" + a65 + "\", values=[5]}\n");

    // The output budget: exactly the line's bytes, and one fewer.
    const std::string body = section(withText("abc"));
    const std::string line = "response 1962 PGetZipComponentInfoBigRes {first=1, second=7, text=\"abc\", values=[5]}\n";
    Outcome at = sim({"decode", "--response", "--max-output-bytes", std::to_string(line.size()), "1962", body});
    EXPECT_EQ(at.code, 0) << at.err;
    EXPECT_EQ(at.out, line);
    Outcome past = sim({"decode", "--response", "--max-output-bytes", std::to_string(line.size() - 1), "1962", body});
    EXPECT_EQ(past.code, 2);
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(past.err,
              "logininfo-sim: response 1962 PGetZipComponentInfoBigRes: its text would pass "
              "--max-output-bytes (" +
                  std::to_string(line.size() - 1) + " bytes); nothing of it is printed\n");

    // The inflate budget, set and by default: a section of exactly the
    // budget decodes, one of a byte more is refused before it inflates.
    struct Inflate {
        std::size_t plain;
        std::vector<std::string> options;
        std::string budget;  // empty: decoded
    };
    const Inflate inflates[] = {
        {1000, {"--max-inflate-bytes", "1000"}, ""},
        {1001, {"--max-inflate-bytes", "1000"}, "1,000"},
        {std::size_t{4} << 20, {}, ""},
        {(std::size_t{4} << 20) + 1, {}, "4,194,304"},
    };
    for (const Inflate& c : inflates) {
        SCOPED_TRACE(c.plain);
        std::vector<std::string> args = {"decode", "--response"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"1962", section(listing(c.plain))});
        Outcome o = sim(args);
        if (c.budget.empty()) {
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_EQ(o.out.rfind("response 1962 PGetZipComponentInfoBigRes {first=1, second=7, text=", 0), 0u);
            continue;
        }
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err,
                  "logininfo-sim: response 1962 PGetZipComponentInfoBigRes: cannot be decoded: zip data over "
                  "budget (a compressed section may inflate to at most " +
                      c.budget + " bytes: --max-inflate-bytes)\n");
    }
}

// A small body that states and inflates to far more (a bomb) keeps decode
// within its memory: refused past the inflate budget, and at the budget (4
// MiB of numbers, the costliest text to build, each number a node of the
// tree the text is written from) under 192 MiB at its peak; a text of 4 MiB
// of zeros written in full (\x00 each) passes the output budget and is not
// printed. Before the budgets, a 65 KB body peaked at 1.97 GB.
TEST(CommandLine, DecodeOfABombStaysWithinItsMemory) {
    constexpr std::size_t kPeakBound = std::size_t{192} << 20;
    const std::string bomb = section(listing(std::size_t{32} << 20));
    ASSERT_LT(bomb.size() / 2, 40000u) << "a bomb: a small body";
    Outcome refused = sim({"decode", "--response", "1962", bomb});
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("zip data over budget"), std::string::npos) << refused.err;

    Outcome numbers = sim({"decode", "--response", "1962", section(listing(std::size_t{4} << 20))});
    EXPECT_EQ(numbers.code, 0) << numbers.err;
    EXPECT_GT(numbers.out.size(), std::size_t{3} << 20);  // "0, " a number
    EXPECT_LE(numbers.out.size(), std::size_t{16} << 20);

    std::string zeros = std::string("\x01", 1) + le32(7) + le32((4u << 20) - 17);
    zeros.resize((std::size_t{4} << 20) - 4, '\0');
    zeros += le32(0);
    Outcome text = sim({"decode", "--response", "--wide", "1962", section(zeros)});
    EXPECT_EQ(text.code, 2);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err,
              "logininfo-sim: response 1962 PGetZipComponentInfoBigRes: its text would pass "
              "--max-output-bytes (16,777,216 bytes); nothing of it is printed\n");
#if !defined(LINFO_SANITIZED)
    // (Under a sanitizer its own memory would count, and its leak check
    // traces the process itself.)
    struct Peak {
        const char* what;
        std::vector<std::string> args;
        int code;
    };
    const Peak peaks[] = {
        {"the bomb", {"decode", "--response", "1962", bomb}, 2},
        {"4 MiB of numbers", {"decode", "--response", "1962", section(listing(std::size_t{4} << 20))}, 0},
        {"4 MiB of text, wide", {"decode", "--response", "--wide", "1962", section(zeros)}, 2},
    };
    for (const Peak& p : peaks) {
        SCOPED_TRACE(p.what);
        int code = -1;
        const std::size_t peak = peakOfTracedRun(p.args, code);
        EXPECT_EQ(code, p.code);
        ASSERT_GT(peak, 0u) << "no VmHWM of the traced process";
        EXPECT_LT(peak, kPeakBound);
        std::printf("decode of %s: peak resident %zu KiB\n", p.what, peak >> 10);
    }
#else
    static_cast<void>(kPeakBound);
#endif
}

// A scenario's packet of a compressed listing that inflates to millions of
// numbers: the module reads it within its inflate budget, the transcript
// shows its bytes only (its value tree would pass 64 MiB), and the run's
// memory stays bounded.
TEST(CommandLine, RunOfAPacketThatInflatesToMillionsOfNumbersShowsItsBytesOnly) {
    ScratchFiles dir("packet-bomb");
    const std::string bomb = section(listing(std::size_t{60} << 20));
    const std::string file = dir.write("bomb.scn", "login\ndiscard\npacket 1962 hex " + bomb + "\ndiscard\n");
    Outcome run = sim({"run", "--no-hex", file});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("<- packet 1962"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("values=["), std::string::npos) << "the listing's numbers were shown";
#if !defined(LINFO_SANITIZED)
    int code = -1;
    const std::size_t peak = peakOfTracedRun({"run", "--no-hex", file}, code);
    EXPECT_EQ(code, 0);
    ASSERT_GT(peak, 0u) << "no VmHWM of the traced process";
    EXPECT_LT(peak, std::size_t{512} << 20);
    std::printf("run of the packet: peak resident %zu KiB\n", peak >> 10);
#endif
}

// The one hex helper and the one number reader, which the tool, the
// transcript, the scenarios and the test host share.
TEST(TextHelpers, HexAndNumbers) {
    // The length is given because the bytes start with a zero, at which a plain literal would end.
    // The output is in lower case, while decoding below takes either case, an optional prefix and
    // blanks.
    EXPECT_EQ(HexText::encode(std::string("\x00\x0a\xff", 3)), "000aff");
    for (const char* text : {"000aff", "0x000AFF", " 00 0a ff ", "0X00 0aFF"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HexText::decode(text), std::string("\x00\x0a\xff", 3));
    }
    EXPECT_EQ(HexText::decode(""), "");
    for (const char* bad : {"0", "0g", "0x", "00 x0", "-1"}) {
        SCOPED_TRACE(bad);
        // A bare prefix stands in this list but is accepted: with no digits after it, it decodes
        // to no bytes. A lone "0" is refused, being half a byte.
        if (std::string(bad) == "0x") {
            EXPECT_EQ(HexText::decode(bad), "");
            continue;
        }
        EXPECT_THROW(HexText::decode(bad), std::invalid_argument);
    }
    struct Number {
        const char* text;
        uint64_t max;
        uint64_t value;
    };
    // The limit itself is allowed, as in 0x10 with a maximum of 16. The last entry reaches the
    // largest 64-bit value, so the reader must not overflow on the way up to it.
    for (const Number& n : {Number{"0", 1, 0}, Number{"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu}, Number{"0x10", 16, 16},
                            Number{"0XfF", 255, 255}, Number{"18446744073709551615", UINT64_MAX, UINT64_MAX}}) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(NumberText::parse(n.text, n.max), n.value);
    }
    // Unlike the hex decoder, the number reader refuses blanks and a bare 0x. 4294967296 is one
    // above the limit passed below; 18446744073709551616 is one above what 64 bits hold and would
    // wrap to 0 if overflow went unnoticed.
    for (const char* bad :
         {"", "-5", "+5", " 5", "5 ", "5s", "0x", "0xg", "4294967296", "18446744073709551616", "1e3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(NumberText::parse(bad, 0xFFFFFFFFu), std::invalid_argument);
    }
    try {
        NumberText::parse("-5", 0xFFFFFFFFu, "a URI");
        // Reached only if nothing was thrown. The third argument of parse is the name that the
        // message puts after "expected".
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "expected a URI from 0 to 4294967295 (decimal or 0x hex), got \"-5\"");
    }
}
