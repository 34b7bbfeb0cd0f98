// The scenario language is strict: every mistake that used to pass (a
// misspelt keyword, an unknown name, a duration without its unit, a wrong
// container) is an error naming the file, the line, the column and the word
// at fault. The steps that came with it (discard, include, release, the
// emulator switch, counts, contained log text) and the rule that a failed
// expectation consumes nothing.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "logininfo/emulator.h"
#include "sim/ScenarioRunner.h"
#include "sim/SimHost.h"

namespace {

struct Session {
    std::ostringstream text;
    linfo::emulator::Emulator emulator;
    Transcript transcript{text, Transcript::Options{false, false, true}};
    SimHost host{transcript, emulator, LINFO_MODULE_PATH};
    ScenarioRunner runner{host, emulator, transcript};

    Session() { host.load(); }
    void play(const std::string& steps) {
        std::istringstream in(steps);
        runner.runStream(in, "test");
    }
    // The lines of the transcript that start with `tag` (after the clock),
    // each with the lines that continue it (a line longer than the width
    // goes on after 14 blanks) joined to it again.
    std::vector<std::string> lines(const std::string& tag) const {
        std::vector<std::string> out;
        std::istringstream in(text.str());
        bool tagged = false;
        for (std::string l; std::getline(in, l);) {
            if (tagged && l.rfind(std::string(14, ' '), 0) == 0 && l.size() > 14 && l[14] != ' ') {
                out.back() += " " + l.substr(14);
                continue;
            }
            auto at = l.find("  " + tag + " ");
            tagged = at != std::string::npos && at < 32;  // the clock takes more at its far end
            if (tagged) out.push_back(l.substr(at + 2));
        }
        return out;
    }
};

// A scratch directory for scenario files, removed at the end.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        path = std::filesystem::temp_directory_path() /
               ("linfo-scn-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((path / name).parent_path());
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
};

const char* const kLogin = "login\n";

}  // namespace

// Each case is a step that used to pass silently or did something else than
// written; now it is an error at the word at fault.
TEST(ScenarioStrict, EverySilentMistakeIsAnErrorAtItsWord) {
    struct Case {
        const char* step;
        const char* error;  // the ERROR line after "ERROR test:3:", up to the usage
    };
    const Case cases[] = {
        {"expect request 1795 servce Nope",
         "21: unexpected word \"servce\" (expect request URI [service NAME] [{fields}])"},
        {"packet 2051 cod 404 {}", "13: unexpected word \"cod\" (packet URI [code N] [{fields} | hex DIGITS])"},
        {"facts {wanIp=5, ispTipe=3}", "17: the facts have no field \"ispTipe\""},
        {"facts {ispType=\"two\"}", "8: facts: ispType is a number from 0 to 4294967295"},
        {"advance 2 minutes", "9: a duration needs its unit: 2ms, 2s, 2m or 2h"},
        {"advance 5 m", "9: a duration needs its unit: 5ms, 5s, 5m or 5h"},
        {"advance 2", "9: a duration needs its unit: 2ms, 2s, 2m or 2h"},
        {"advance 2minutes", "9: unknown unit of time \"minutes\" (ms, s, m or h)"},
        {"advance 2m 3s", "12: unexpected word \"3s\" (advance DURATION (500ms, 5s, 5m, 1h))"},
        {"dump tblLoginSlist", "6: no table or field set is named \"tblLoginSlist\" (did you mean tblLoginSList?)"},
        {"expect notable tblLoginUInfo",
         "16: tblLoginUInfo is a field set, not a table (expect fields or nofields tblLoginUInfo)"},
        {"expect nofields tblLoginSList",
         "17: tblLoginSList is a table, not a field set (expect rows, row, norow or notable)"},
        {"expect rows tblLoginSlist 4",
         "13: no table or field set is named \"tblLoginSlist\" (did you mean tblLoginSList?)"},
        {"expect row tblLoginSList 50001 {strNmae=\"Lobby\"}", "33: tblLoginSList has no column strNmae"},
        {"expect fields tblLoginUInfo {dwUidd=1001}", "30: tblLoginUInfo has no column dwUidd"},
        {"expect rows tblLoginSList 4 5", "29: unexpected word \"5\" (expect rows TABLE N)"},
        {"expect rows tblLoginSList -1",
         "27: expected a row count from 0 to 4294967295 (decimal or 0x hex), got \"-1\""},
        {"expect event 91000 {uidd=1001}", "21: event 91000 has no field uidd"},
        {"expect nothing more", "16: unexpected word \"more\" (expect nothing)"},
        {"expect nothin", "8: unknown expectation \"nothin\" (help lists the expectations)"},
        {"expect log",
         "11: missing the log line, or ~ and a text it contains (expect log \"LINE\" | expect log ~\"TEXT\")"},
        {"expect no logs", "11: expected log after no (expect no log [\"LINE\"|~\"TEXT\"])"},
        {"request addFavour {sid=1}", "9: unknown request \"addFavour\""},
        {"request 4294967296", "9: expected a request id from 0 to 4294967295 (decimal or 0x hex), got \"4294967296\""},
        {"set uid 99999999999", "9: expected uid from 0 to 4294967295 (decimal or 0x hex), got \"99999999999\""},
        {"set nick x", "5: unknown session property \"nick\""},
        {"state 7 8", "9: unexpected word \"8\" (login | logout | state N)"},
        {"logout now", "8: unexpected word \"now\" (login | logout | state N)"},
        {"fault drop 1795",
         "16: missing how many to drop (fault drop URI N | fault delay URI DURATION | fault code URI N | fault clear)"},
        {"fault delay 4614 5", "18: a duration needs its unit: 5ms, 5s, 5m or 5h"},
        {"fault dorp 1795 1", "7: unknown fault \"dorp\""},
        {"emulator of", "10: expected on or off, got \"of\""},
        {"discard request", "9: cannot discard \"request\""},
        {"release {}", "9: this step takes no {…} value (release)"},
        {"lgoin", "1: unknown step \"lgoin\" (help lists the steps)"},
        {"packet 2051 hex 0x0100 0",
         "13: cannot read the line: cannot read the bytes after hex: an odd number of hex digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Session s;
        s.play(std::string(kLogin) + "note the step\n" + c.step + "\n");
        EXPECT_EQ(s.runner.errors(), 1) << s.text.str();
        EXPECT_EQ(s.runner.failed(), 0);
        std::vector<std::string> errors = s.lines("ERROR");
        ASSERT_EQ(errors.size(), 1u) << s.text.str();
        // The line starts with the whole expected text; a usage may follow.
        const std::string expected = "ERROR test:3:" + std::string(c.error);
        EXPECT_EQ(errors[0].substr(0, expected.size()), expected);
    }
}

// One row per rule of the reader and of the steps that the table above does
// not break: each line breaks its rule and gets its exact error (the whole
// ERROR line after "ERROR test:", line and column first). A row without an
// error is a step at the edge of a bound, which is accepted.
TEST(ScenarioStrict, EveryRuleOfTheReaderIsAnErrorAtItsWord) {
    struct Case {
        const char* rule;
        std::string steps;  // after "login" and a note: line 3 on
        std::string error;  // empty: no error
    };
    const Case cases[] = {
        {"a duration's number of 2^64 or more", "advance 99999999999999999999h",
         "3:9: duration too long: 99999999999999999999h"},
        {"a duration that its unit takes past 2^64 ms", "advance 5124095576031h",
         "3:9: duration too long: 5124095576031h"},
        {"the longest duration in hours", "advance 5124095576030h", ""},
        {"a duration that does not start with its number", "advance m5",
         "3:9: expected a duration with its unit, such as 500ms, 5s, 5m or 1h, got \"m5\""},
        {"the clock at its end", "advance 18446744073709551615ms", ""},
        {"the clock past its end", "advance 18446744073709551615ms\nadvance 1ms",
         "4:9: the clock would pass its end: it is at 18446744073709551615 ms and counts to 18446744073709551615 ms"},
        {"the longest fault delay", "fault delay 4614 4294967295ms", ""},
        {"a fault delay past 32 bits of ms", "fault delay 4614 4294967296ms",
         "3:18: a delay is at most 4294967295ms (about 49.7 days)"},
        {"a word after the value", "request addFavor {sid=1} extra",
         "3:26: cannot read the line: nothing may follow the value"},
        {"a second value after the value", "request addFavor {sid=1} {sid=2}",
         "3:26: cannot read the line: nothing may follow the value"},
        {"facts that are not a record", "facts [1]",
         "3:7: the facts are a record {…} (facts {wanIp=N, mlinkdIp=N, ispType=N, areaType=N, cookie=\"…\", "
         "passwd=\"…\", udb=\"…\", ticket=\"…\", clientVersion=\"…\"})"},
        {"a fact's text that is not quoted", "facts {udb=5}", "3:8: facts: udb is a quoted text"},
        {"a request id that no request has", "request 7", "3:9: no request has the id 7"},
        {"a field the request does not have", "request addFavor {sidd=1}", "3:18: addFavor has no field sidd"},
        {"a packet of no known message", "packet 7 {}",
         "3:8: no message is known for packet 7; give its bytes with hex"},
        {"a field the packet does not have", "packet 2051 {nope=1}", "3:14: PGetAndCheckUInfoRes has no field nope"},
        {"a packet field of the wrong kind", "packet 2051 {uid=\"x\"}",
         "3:13: PGetAndCheckUInfoRes: expected a number"},
        {"a byte after hex that is not a hex digit", "packet 2051 hex 0g",
         "3:13: cannot read the line: cannot read the bytes after hex: not a hex digit: 'g' at 3"},
        {"a push argument without =", "push resync x", "3:13: push arguments are key=value: x"},
        {"an unknown push", "push nosuch",
         "3:6: unknown push \"nosuch\"; known: resync, text, notice, code, online, version, data"},
        {"include without a file", "include", "3:8: missing a file name (include FILE)"},
        {"set without a value", "set uid",
         "3:8: missing a value (set uid|cookie|wanIp|value106|udb|passwd|clientVersion VALUE)"},
        {"expect without what", "expect", "3:7: expect what? (help lists the expectations)"},
        {"a field the sent request does not have", "expect request 1795 {uidd=1}",
         "3:22: request 1795 has no field uidd"},
        {"~ without a text", "expect log ~",
         "3:12: ~ needs a text after it (expect log \"LINE\" | expect log ~\"TEXT\")"},
        {"columns that are not a record", "expect row tblLoginSList 50001 [1]",
         "3:32: columns are a record {…} (expect row TABLE KEY [{columns}])"},
        {"a quoted text without its end", "expect log \"abc",
         "3:12: cannot read the line: cannot read the quoted text: at 5: expected a closing quote"},
        {"a field without its value", "request addFavor {sid=}",
         "3:18: cannot read the line: cannot read the value: at 6: expected a value"},
        {"a field without its name", "facts {=1}",
         "3:7: cannot read the line: cannot read the value: at 2: expected a name"},
        {"a field without =", "facts {wanIp 1}",
         "3:7: cannot read the line: cannot read the value: at 8: expected '='"},
        {"a record without its end", "facts {wanIp=1",
         "3:7: cannot read the line: cannot read the value: at 9: expected '}'"},
        {"an unknown escape", "facts {udb=\"\\q\"}",
         "3:7: cannot read the line: cannot read the value: at 9: expected one of \\\" \\\\ \\n \\t \\r \\0 \\xNN"},
        {"\\x with one hex digit", "facts {udb=\"\\x4\"}",
         "3:7: cannot read the line: cannot read the value: at 10: expected two hex digits"},
        {"an escape at the end of the line", "facts {udb=\"\\",
         "3:7: cannot read the line: cannot read the value: at 8: expected an escape"},
        {"a number of 2^64 in a value", "facts {wanIp=18446744073709551616}",
         "3:7: cannot read the line: cannot read the value: at 8: a number of 2^64 or more"},
        {"0x without digits in a value", "facts {wanIp=0x}",
         "3:7: cannot read the line: cannot read the value: at 8: 0x without hexadecimal digits"},
        {"values nested 64 deep", "facts {wanIp=" + std::string(63, '[') + std::string(63, ']') + "}",
         "3:8: facts: wanIp is a number from 0 to 4294967295"},
        {"values nested 65 deep", "facts {wanIp=" + std::string(64, '[') + std::string(64, ']') + "}",
         "3:7: cannot read the line: cannot read the value: at 71: expected a value nested at most 64 deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Session s;
        s.play(std::string(kLogin) + "note the step\n" + c.steps + "\n");
        std::vector<std::string> errors = s.lines("ERROR");
        if (c.error.empty()) {
            EXPECT_EQ(s.runner.errors(), 0) << s.text.str();
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        EXPECT_EQ(s.runner.errors(), 1) << s.text.str();
        ASSERT_EQ(errors.size(), 1u) << s.text.str();
        EXPECT_EQ(errors[0], "ERROR test:" + c.error);
    }
}

// The steps that are not one step of a stream: an empty file, a directory,
// an include that cannot be read or that comes back to itself.
TEST(ScenarioStrict, FilesThatCannotBePlayedAreErrors) {
    ScratchDir dir;
    const std::string empty = dir.write("empty.scn", "# only a comment\n\n");
    const std::string a = dir.write("a.scn", "include b.scn\n");
    const std::string b = dir.write("b.scn", "note in b\ninclude a.scn\n");
    const std::string missing = dir.write("missing.scn", "include sub/nowhere.scn\n");
    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {empty, "ERROR " + empty + ": has no steps"},
        {dir.path.string(), "ERROR " + dir.path.string() + ": is a directory, not a scenario file"},
        {(dir.path / "none.scn").string(), "ERROR " + (dir.path / "none.scn").string() + ": cannot be opened"},
        {a, "ERROR " + b + ":2:9: include cycle: " + a + " -> " + b + " -> " + a},
        {missing, "ERROR " + missing + ":1:9: cannot open " + (dir.path / "sub/nowhere.scn").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Session s;
        EXPECT_FALSE(s.runner.runFile(c.file));
        EXPECT_EQ(s.runner.errors(), 1) << s.text.str();
        std::vector<std::string> errors = s.lines("ERROR");
        ASSERT_EQ(errors.size(), 1u) << s.text.str();
        EXPECT_EQ(errors[0], c.error);
    }
}

// A chain of includes, each file including the next: chain-0.scn includes
// chain-1.scn and so on; the last one notes that it was read. Returns the
// first.
std::string writeChain(const ScratchDir& dir, std::size_t includes) {
    for (std::size_t i = 0; i < includes; ++i)
        dir.write("chain-" + std::to_string(i) + ".scn", "include chain-" + std::to_string(i + 1) + ".scn\n");
    dir.write("chain-" + std::to_string(includes) + ".scn", "note the end of the chain\n");
    return (dir.path / "chain-0.scn").string();
}

// Includes nest at most 32 deep by default (each is a level of the reader's
// recursion): 32 are read, the 33rd is an error at its include word, and the
// run goes on after it.
TEST(ScenarioStrict, IncludesNestAtMostTheirDepth) {
    ScratchDir dir;
    {
        const std::string first = writeChain(dir, 32);
        Session s;
        EXPECT_TRUE(s.runner.runFile(first)) << s.text.str();
        EXPECT_EQ(s.runner.errors(), 0);
        EXPECT_NE(s.text.str().find("the end of the chain"), std::string::npos);
    }
    {
        const std::string first = writeChain(dir, 33);
        dir.write("main.scn", "include chain-0.scn\nnote after the chain\n");
        Session s;
        EXPECT_FALSE(s.runner.runFile((dir.path / "main.scn").string()));
        EXPECT_EQ(s.runner.errors(), 1);
        // main.scn is the outermost file: chain-0 is the first include,
        // chain-31 the 32nd, whose include of chain-32 is one too many.
        const std::string last = (dir.path / "chain-31.scn").string();
        EXPECT_EQ(s.lines("ERROR"), std::vector<std::string>{"ERROR " + last +
                                                             ":1:9: includes nest at most 32 deep "
                                                             "(--max-include-depth): " +
                                                             (dir.path / "chain-32.scn").string() + " is not read"});
        EXPECT_EQ(s.text.str().find("the end of the chain"), std::string::npos);
        EXPECT_NE(s.text.str().find("after the chain"), std::string::npos) << "the run goes on";
    }
    {
        // A depth set lower: two includes are read, not three.
        writeChain(dir, 3);
        ScenarioLimits limits;
        limits.maxIncludeDepth = 2;
        Session two;
        two.runner.setLimits(limits);
        EXPECT_TRUE(two.runner.runFile((dir.path / "chain-1.scn").string())) << two.text.str();
        Session three;
        three.runner.setLimits(limits);
        EXPECT_FALSE(three.runner.runFile((dir.path / "chain-0.scn").string()));
        EXPECT_EQ(three.lines("ERROR"),
                  std::vector<std::string>{"ERROR " + (dir.path / "chain-2.scn").string() +
                                           ":1:9: includes nest at most 2 deep (--max-include-depth): " +
                                           (dir.path / "chain-3.scn").string() + " is not read"});
    }
}

// What is not a scenario file is refused whole, in one ERROR line at the
// include word: a device, a pipe, a file that is not text, one past the
// size or line bounds, an empty one.
TEST(ScenarioStrict, IncludesOfWhatIsNotAScenarioAreOneError) {
    ScratchDir dir;
    const std::string fifo = (dir.path / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.write("nul.scn", std::string("note played\nnote \0x\n", 20));
    dir.write("latin1.scn", "note played caf\xe9\n");
    dir.write("empty.scn", "# nothing\n");
    // A line of 100 bytes in a file of 101; one of 101; a file of 102 bytes.
    dir.write("at-limits.scn", "note " + std::string(95, 'x') + "\n");
    dir.write("long-line.scn", "note " + std::string(96, 'x'));  // no newline: 101 bytes
    dir.write("large.scn", "note " + std::string(50, 'x') + "\nnote " + std::string(40, 'x') + "\n");
    ASSERT_EQ(std::filesystem::file_size(dir.path / "large.scn"), 102u);
    ScenarioLimits limits;
    limits.maxLineBytes = 100;
    limits.maxFileBytes = 101;
    struct Case {
        std::string include;
        std::string error;  // after "ERROR test:1:9: "; empty when it is read
    };
    const std::string p = dir.path.string() + "/";
    const Case cases[] = {
        {"/dev/zero", "/dev/zero is not a regular file (a device, a pipe or a socket), not a scenario file"},
        {fifo, fifo + " is not a regular file (a device, a pipe or a socket), not a scenario file"},
        {p + "nul.scn", p + "nul.scn is not text: line 2 has a NUL byte at column 6"},
        {p + "latin1.scn", p + "latin1.scn is not text: line 1 has a byte that is not UTF-8 at column 16"},
        {p + "empty.scn", p + "empty.scn has no steps"},
        {p + "at-limits.scn", ""},
        {p + "long-line.scn", p + "long-line.scn has a line longer than 100 bytes (--max-line-bytes) (line 1)"},
        {p + "large.scn", p + "large.scn is larger than 101 bytes (--max-file-bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include);
        Session s;
        s.runner.setLimits(limits);
        // The pipe has a writer for whoever opens it to read, so that a
        // reader that opened it would get a line and its end, not wait.
        std::atomic<bool> done{false};
        std::thread writer;
        if (c.include == fifo) {
            writer = std::thread([&] {
                while (!done) {
                    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no one reads
                    if (fd >= 0) {
                        const char line[] = "note played\n";
                        EXPECT_EQ(::write(fd, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
                        ::close(fd);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        s.play("include " + c.include + "\nnote after it\n");
        done = true;
        if (writer.joinable()) writer.join();
        std::vector<std::string> errors = s.lines("ERROR");
        EXPECT_NE(s.text.str().find("after it"), std::string::npos);
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty()) << s.text.str();
            continue;
        }
        EXPECT_EQ(s.runner.errors(), 1) << s.text.str();
        EXPECT_EQ(errors, std::vector<std::string>{"ERROR test:1:9: " + c.error});
        EXPECT_EQ(s.text.str().find("played"), std::string::npos) << "nothing of it is played";
    }
}

// A stream (standard input) is read one bounded line at a time: a line past
// the bound, or one that is not text, is one error and ends the stream.
TEST(ScenarioStrict, AStreamEndsAtALineThatIsNoScenario) {
    struct Case {
        std::string text;
        std::string error;  // empty: every line is played
    };
    const Case cases[] = {
        {"note 1\nnote 0123456789\nnote 3\n", ""},
        {"note 1\nnote 01234567890\nnote 3\n",
         "ERROR test:2: cannot read the line: a line longer than 15 bytes (--max-line-bytes); the rest of test is not "
         "read"},
        {std::string(1000, 'x'),
         "ERROR test:1: cannot read the line: a line longer than 15 bytes (--max-line-bytes); the rest of test is not "
         "read"},
        {std::string("note 1\n\0\0\0\nnote 3\n", 14),
         "ERROR test:2: cannot read the line: it is not text: it has a NUL byte at column 1; the rest of test is not "
         "read"},
        {"note 1\nnote \xff\nnote 3\n",
         "ERROR test:2: cannot read the line: it is not text: it has a byte that is not UTF-8 at column 6; the rest of "
         "test is not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Session s;
        ScenarioLimits limits;
        limits.maxLineBytes = 15;
        s.runner.setLimits(limits);
        s.play(c.text);
        const bool played = s.text.str().find("   3\n") != std::string::npos;
        if (c.error.empty()) {
            EXPECT_EQ(s.runner.errors(), 0) << s.text.str();
            EXPECT_TRUE(played) << s.text.str();
            continue;
        }
        EXPECT_EQ(s.runner.errors(), 1);
        EXPECT_EQ(s.lines("ERROR"), std::vector<std::string>{c.error});
        EXPECT_FALSE(played) << s.text.str();
    }
}

TEST(ScenarioStrict, IncludeReadsRelativeToTheIncludingFile) {
    ScratchDir dir;
    dir.write("common/login.scn", "login\nexpect request 1795 service UInfo {uid=1001}\ndiscard requests\n");
    const std::string main = dir.write(
        "main.scn", "include common/login.scn\nexpect event 91000 {uid=1001}\nexpect rows tblLoginSList 99\n");
    Session s;
    EXPECT_TRUE(s.runner.runFile(main));
    EXPECT_EQ(s.runner.passed(), 2) << s.text.str();
    EXPECT_EQ(s.runner.failed(), 1);
    EXPECT_EQ(s.lines("FAILED"),
              std::vector<std::string>{"FAILED " + main + ":3: tblLoginSList has 4 rows, expected 99"});
}

// A failed expectation leaves everything pending as it was: the requests,
// events, errors and log lines are there for the next expectation.
TEST(ScenarioStrict, AFailedExpectationConsumesNothing) {
    Session s;
    s.play(
        "login\n"
        "expect request 1795 service SList\n"  // fails: 1795 went to UInfo
        "expect request 1795 service UInfo\n"  // still there
        "expect event 91000 {result=7}\n"      // fails
        "expect event 91000 {result=0}\n"
        "expect log \"no such line\"\n"  // fails, takes no line
        "expect log ~\"syncSList\"\n"    // the lines are still there
        "expect log ~\"getGuildInfo\"\n"
        "expect nothing\n"  // fails: four requests and an event left
        "expect requests 4614 1\n"
        "expect requests 2311 1\n"
        "expect requests 2054 1\n"
        "expect requests 20743 1\n"
        "expect events 91006 1\n"
        "expect nothing\n");
    EXPECT_EQ(s.runner.errors(), 0) << s.text.str();
    EXPECT_EQ(s.runner.failed(), 4) << s.text.str();
    EXPECT_EQ(s.runner.passed(), 10);
    std::vector<std::string> failed = s.lines("FAILED");
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_EQ(failed[0],
              "FAILED test:2: expected request 1795 to SList, got request 1795 to UInfo {ver=0, uid=1001, "
              "passwd=<hidden>, extra=\"\"}");
    // (The event's fields are its own business: only the start and the result.)
    EXPECT_EQ(failed[1].rfind("FAILED test:4: expected event 91000 {result=7}, got {", 0), 0u) << failed[1];
    EXPECT_NE(failed[1].find("result=0"), std::string::npos) << failed[1];
    EXPECT_EQ(failed[2],
              "FAILED test:6: no log line \"no such line\" since the last one expected (18 lines not yet expected)");
    EXPECT_EQ(failed[3], "FAILED test:9: expected nothing more, got request 4614 {} and 4 more");
}

// Counts, absence and contained text, each once passing and once failing.
TEST(ScenarioStrict, CountsAbsenceAndContainedText) {
    struct Case {
        const char* steps;
        const char* failure;  // empty when the step passes
    };
    const Case cases[] = {
        {"expect requests 1795 1", ""},
        {"expect requests 1795 2", "expected 2 requests 1795, 1 were sent and not yet expected"},
        {"expect events 91006 1", ""},
        {"expect events 91099 1", "expected 1 events 91099, 0 were posted and not yet expected"},
        {"expect logs ~\"LInfoSlistMgr::sync\" 2", ""},
        {"expect logs ~\"LInfoSlistMgr::sync\" 3", "expected 3 log lines containing \"LInfoSlistMgr::sync\", got 2"},
        {"expect no log ~\"onGetAndCheckUInfo, ver/uid/ret= 0, 1001, 7\"", ""},
        {"expect no log ~\"syncMList\"",
         "expected no log line containing \"syncMList\", got \"[login] LInfoSlistMgr::syncMList\""},
        {"expect log \"[login] LInfoSlistMgr::syncMList\"", ""},
        {"expect log ~\"[login] LInfoSlistMgr::syncMLis\"", ""},
        {"expect log \"[login] LInfoSlistMgr::syncMLis\"",
         "no log line \"[login] LInfoSlistMgr::syncMLis\" since the last one expected"},
        {"expect fields tblLoginUInfo {dwUid=1001}", ""},
        {"expect nofields tblLoginUInfo", "tblLoginUInfo exists"},
        {"expect notable tblLoginSList", "tblLoginSList exists"},
        {"logout\nexpect nofields tblLoginUInfo\nexpect notable tblLoginSList\nexpect fields tblLoginUInfo",
         "there is no field set tblLoginUInfo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Session s;
        s.play(std::string("login\n") + c.steps + "\n");
        EXPECT_EQ(s.runner.errors(), 0) << s.text.str();
        std::vector<std::string> failed = s.lines("FAILED");
        if (std::string(c.failure).empty()) {
            EXPECT_TRUE(failed.empty()) << s.text.str();
        } else {
            ASSERT_EQ(failed.size(), 1u) << s.text.str();
            EXPECT_EQ(failed[0].substr(0, failed[0].find(" (")).substr(failed[0].find(": ") + 2), c.failure);
        }
    }
}

TEST(ScenarioStrict, DiscardDropsWhatIsPendingWithoutAssertingIt) {
    Session s;
    s.play(
        "login\ndiscard events\nexpect requests 1795 1\nexpect events 91000 0\ndiscard\nexpect nothing\nexpect no "
        "log\n");
    EXPECT_EQ(s.runner.failed(), 0) << s.text.str();
    EXPECT_EQ(s.runner.passed(), 4);
    EXPECT_NE(s.text.str().find("== discard events (2 events)"), std::string::npos) << s.text.str();
    EXPECT_NE(s.text.str().find("== discard (4 requests, 0 events, "), std::string::npos);
}

// With the emulator off the requests go out unanswered; on again, the next
// retry is answered. The account of the emulator follows set uid.
TEST(ScenarioStrict, TheEmulatorCanBeSwitchedOffAndFollowsTheUid) {
    Session s;
    s.play(
        "emulator off\nlogin\nexpect requests 1795 1\nexpect events 91000 0\ndiscard\n"
        "emulator on\nadvance 2m\nexpect request 1795\nexpect event 91000 {uid=1001, result=0}\n"
        "set uid 2002\nexpect nothing\n");
    EXPECT_EQ(s.runner.failed(), 0) << s.text.str();
    EXPECT_EQ(s.runner.passed(), 5);
    EXPECT_EQ(s.emulator.uid(), 2002u);
    EXPECT_NE(s.text.str().find("the emulator is off: request 1795 gets no answer"), std::string::npos);
}

// release: releaseModule, then a fresh module that knows nothing of the
// session; a login on it sends the five requests again.
TEST(ScenarioStrict, ReleaseGivesAFreshModule) {
    Session s;
    protocol::ILoginProtoMod* before = s.host.module();
    ASSERT_NE(before, nullptr);
    s.play(
        "login\ndiscard\nrelease\nadvance 5m\nexpect nothing\nlogin\nexpect requests 1795 1\nexpect requests 4614 1\n"
        "expect requests 2311 1\nexpect requests 2054 1\nexpect requests 20743 1\n");
    EXPECT_EQ(s.runner.failed(), 0) << s.text.str();
    EXPECT_EQ(s.runner.errors(), 0);
    EXPECT_EQ(s.runner.passed(), 6);
    EXPECT_NE(s.host.module(), nullptr);
    EXPECT_NE(s.text.str().find("== release (releaseModule, then a fresh module from getModule)"), std::string::npos);
}

// The shell: a banner, a prompt per line, "ok" for each expectation that
// passes, help with an example per step, quit.
TEST(ScenarioStrict, TheShellPromptsConfirmsAndQuits) {
    Session s;
    std::istringstream in("login\nexpect request 1795\nexpect rows tblLoginSList 9\nhelp\nquit\nlogout\n");
    s.runner.runShell(in, s.text);
    const std::string all = s.text.str();
    EXPECT_EQ(all.rfind("logininfo-sim: the module against the emulated back end", 0), 0u) << all;
    EXPECT_NE(all.find("sim> "), std::string::npos);
    EXPECT_NE(all.find("sim> ok\n"), std::string::npos) << all;
    EXPECT_NE(all.find("FAILED stdin:3: tblLoginSList has 4 rows, expected 9"), std::string::npos);
    EXPECT_NE(all.find("  expect requests 4614 6"), std::string::npos);
    EXPECT_NE(all.find("  include login-preamble.scn"), std::string::npos);
    EXPECT_EQ(all.find("== logout"), std::string::npos) << "quit ends the shell";
    EXPECT_EQ(s.runner.passed(), 1);
    EXPECT_EQ(s.runner.failed(), 1);
    EXPECT_EQ(s.runner.errors(), 0);
    EXPECT_TRUE(s.runner.quit());
}
