// The scenario language is strict: every mistake that used to pass (a
// misspelt keyword, an unknown name, a duration without its unit, a wrong
// container) is an error naming the file, the line, the column and the word
// at fault. The steps that came with it (discard, include, release, the
// emulator switch, counts, contained log text) and the rule that a failed
// expectation consumes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/Emulator.h"
#include "sim/EmulatorState.h"
#include "sim/ScenarioRunner.h"
#include "sim/SimHost.h"

namespace {

struct Session {
    std::ostringstream text;
    Emulator emulator;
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
            tagged = at != std::string::npos && at < 12;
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
    EXPECT_EQ(s.emulator.state().uid, 2002u);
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
