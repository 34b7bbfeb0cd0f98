// The reference host, its loop and its transcript, with the built module
// loaded through dlopen and the emulator answering.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "sim/DemoScenario.h"
#include "emulator/HexText.h"
#include "logininfo/emulator.h"
#include "sim/ScenarioRunner.h"
#include "sim/SimHost.h"
#include "sim/ValueParser.h"
#include "sox/Marshallable.h"

namespace {

// Members are built top to bottom: the host takes the transcript and the emulator, and the runner
// takes all three, so each must stay below what it is built from.
struct Session {
    std::ostringstream text;
    linfo::emulator::Emulator emulator;
    Transcript transcript{text, Transcript::Options{}};
    SimHost host{transcript, emulator, LINFO_MODULE_PATH};
    ScenarioRunner runner{host, emulator, transcript};

    Session() { host.load(); }
    // Can be called again on one session: the host and the pass and fail counts carry on, while
    // line numbers in failure texts start at 1 again with the new stream.
    void play(const std::string& steps) {
        std::istringstream in(steps);
        runner.runStream(in, "test");
    }
};

}  // namespace

TEST(SimHost, TheCredentialNeverReachesTheTranscript) {
    Session s;
    s.play(std::string(kDemoScenario) +
           "\nset passwd \"another-credential\"\nlogin\nfacts {passwd=\"third-credential\"}\nadvance 3m\n");
    std::string all = s.text.str();
    EXPECT_EQ(s.runner.failed(), 0) << all;
    for (std::string secret : {"demo-credential", "another-credential", "third-credential"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(all.find(secret), std::string::npos);
        // Packet bodies appear as hex, where a search for the plain text would miss the
        // credential.
        EXPECT_EQ(all.find(HexText::encode(secret)), std::string::npos);
    }
    // Without this the searches above would also pass on a transcript that never shows the field.
    EXPECT_NE(all.find("passwd=<hidden>"), std::string::npos);
}

TEST(SimHost, AnExceptionOutOfTheModuleIsShownAndTheHostGoesOn) {
    Session s;
    // The body 0100 is two bytes, too short for the four that pop_uint32 takes, so the module
    // throws while reading it. The request that follows must still go out.
    s.play(
        "login\npacket 2051 hex 0100\nexpect error \"pop_uint32: not enough data\"\nrequest syncUInfo {uid=1001}\n"
        "expect request 1795 {uid=1001}\n");
    EXPECT_EQ(s.runner.failed(), 0) << s.text.str();
    EXPECT_NE(s.text.str().find("onResponse threw sox::UnpackError: pop_uint32: not enough data"), std::string::npos);
}

TEST(SimHost, FailedExpectationsSayWhatCameInstead) {
    Session s;
    s.play("login\nexpect request 1795 service SList\nexpect event 91099\nexpect rows tblLoginSList 99\n");
    EXPECT_EQ(s.runner.failed(), 3);
    EXPECT_EQ(s.runner.passed(), 0);
    std::string all = s.text.str();
    EXPECT_NE(all.find("FAILED test:2: expected request 1795 to SList, got request 1795 to UInfo"), std::string::npos)
        << all;
    EXPECT_NE(all.find("FAILED test:3: expected event 91099, none was posted"), std::string::npos);
    EXPECT_NE(all.find("FAILED test:4: tblLoginSList has 4 rows, expected 99"), std::string::npos);
}

TEST(SimHost, RealTimeRunsDueWorkWithoutAdvance) {
    SimLoop loop;
    std::atomic<int> runs{0};
    loop.later(20, [&] { ++runs; });
    loop.startRealTime();
    // Polls at most 500 times 10 ms, about five seconds, and stops as soon as the closure has run.
    for (int i = 0; i < 500 && runs.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    loop.stopRealTime();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_GE(loop.now(), 20u);
}

// In real time the module's retry timer fires on the loop thread by itself;
// each expectation waits for what it expects, and one whose request never
// comes fails with the usual text once the wait is over.
TEST(SimHost, RealTimeExpectationsWaitForWhatTheyExpect) {
    Session s;
    s.host.loop().setSpeed(1000);
    s.host.loop().startRealTime();
    s.runner.setWait(std::chrono::seconds(60));
    // The first 1795 gets no answer, so event 91000 can only follow the retry.
    s.play(
        "fault drop 1795 1\nlogin\nexpect request 1795 {ver=0}\nexpect request 1795 {uid=1001}\nexpect event 91000\n"
        "expect fields tblLoginUInfo {dwUid=1001}\n");
    // Nothing will satisfy the next expectation, so its wait is cut to 50 ms; it would otherwise
    // last the full minute.
    s.runner.setWait(std::chrono::milliseconds(50));
    s.play("expect request 9999\n");
    s.host.loop().stopRealTime();
    std::string all = s.text.str();
    EXPECT_EQ(s.runner.passed(), 4) << all;
    EXPECT_EQ(s.runner.failed(), 1) << all;
    EXPECT_NE(all.find("FAILED test:1: expected request 9999, none was sent"), std::string::npos) << all;
    // The retry went out two minutes after the login on the loop's clock.
    std::size_t first = all.find("-> request 1795");
    std::size_t second = all.find("-> request 1795", first + 1);
    ASSERT_NE(second, std::string::npos) << all;
    std::size_t lineStart = all.rfind('\n', second) + 1;
    // The stamp has nine zero-padded characters, so comparing it as text also compares the times.
    EXPECT_GE(all.substr(lineStart, 9), "02:00.000") << all;
}

TEST(ValueParser, ReadsWhatTheTranscriptWrites) {
    const char* texts[] = {
        "{}",
        "{sid=100}",
        "{name=\"caf\xC3\xA9\", list=[{a=1}, {a=2}], flag=true}",
        "[]",
        "[1, 2, 3]",
        "{text=\"quote \\\" and \\\\ and \\x00\"}",
        "{big=18446744073709551615}",
    };
    // The value must be written back character for character, so the list holds only texts in the
    // writer's own spelling; 0x10 and null are checked apart.
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        sox::Value v = ValueParser::parse(t);
        EXPECT_EQ(sox::toText(v), t);
    }
    EXPECT_EQ(ValueParser::parse("0x10").number, 16u);
    EXPECT_EQ(ValueParser::parse("null"), sox::Value::record());
    // 18446744073709551616 is one above the largest 64-bit number, which the list above accepts;
    // "{a=1} x" has text left over after a whole value.
    for (const char* bad : {"{", "{a}", "{a=}", "[1,", "\"open", "18446744073709551616", "{a=1} x", "nope"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ValueParser::parse(bad), std::invalid_argument);
    }
}
