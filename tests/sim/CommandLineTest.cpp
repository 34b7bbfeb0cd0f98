// logininfo-sim as a user runs it: the built executable, its standard output
// and standard error kept apart, and its exit code (0 all passed, 1 an
// expectation failed, 2 a usage or input error).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/HexText.h"
#include "sim/NumberText.h"

extern char** environ;

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs logininfo-sim with `args` (after --module and the built module, unless
// `args` names the module itself), standard input from /dev/null.
Outcome sim(const std::vector<std::string>& args) {
    const std::string dir = std::filesystem::temp_directory_path() / ("linfo-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/out", err = dir + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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
        int status = 0;
        waitpid(pid, &status, 0);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the first line of standard error
    };
    const Case cases[] = {
        {{"dmeo"}, "logininfo-sim: unknown subcommand \"dmeo\" (one of demo, run, decode, info, serve)"},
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

// One session per file, each reported by name, the totals at the end; the
// exit code says whether all passed.
TEST(CommandLine, EachFileIsASessionOfItsOwn) {
    const std::string dir = std::filesystem::temp_directory_path() / ("linfo-cli-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string first = dir + "/first.scn", second = dir + "/second.scn", bad = dir + "/bad.scn";
    std::ofstream(first) << "login\nexpect request 1795 service UInfo\nexpect rows tblLoginSList 4\n";
    // In a session of its own, the second file starts logged out.
    std::ofstream(second) << "expect notable tblLoginSList\nexpect nofields tblLoginUInfo\n";
    std::ofstream(bad) << "advance 2\n";

    Outcome o = sim({"run", "--no-hex", first, second});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("# " + first + ": 2 passed, 0 failed\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("# " + second + ": 2 passed, 0 failed\n"), std::string::npos);
    EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1), "4 passed, 0 failed\n");
    EXPECT_EQ(o.err, "");

    Outcome shared = sim({"run", "--no-hex", "--one-session", first, second});
    EXPECT_EQ(shared.code, 1) << shared.out;
    EXPECT_NE(shared.out.find("# " + second + ": 0 passed, 2 failed\n"), std::string::npos) << shared.out;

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
    Outcome run = sim({"run", "--help"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("--one-session"), std::string::npos) << run.out;
}

// The one hex helper and the one number reader, which the tool, the
// transcript, the scenarios and the test host share.
TEST(TextHelpers, HexAndNumbers) {
    EXPECT_EQ(HexText::encode(std::string("\x00\x0a\xff", 3)), "000aff");
    for (const char* text : {"000aff", "0x000AFF", " 00 0a ff ", "0X00 0aFF"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HexText::decode(text), std::string("\x00\x0a\xff", 3));
    }
    EXPECT_EQ(HexText::decode(""), "");
    for (const char* bad : {"0", "0g", "0x", "00 x0", "-1"}) {
        SCOPED_TRACE(bad);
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
    for (const Number& n : {Number{"0", 1, 0}, Number{"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu}, Number{"0x10", 16, 16},
                            Number{"0XfF", 255, 255}, Number{"18446744073709551615", UINT64_MAX, UINT64_MAX}}) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(NumberText::parse(n.text, n.max), n.value);
    }
    for (const char* bad :
         {"", "-5", "+5", " 5", "5 ", "5s", "0x", "0xg", "4294967296", "18446744073709551616", "1e3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(NumberText::parse(bad, 0xFFFFFFFFu), std::invalid_argument);
    }
    try {
        NumberText::parse("-5", 0xFFFFFFFFu, "a URI");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "expected a URI from 0 to 4294967295 (decimal or 0x hex), got \"-5\"");
    }
}
