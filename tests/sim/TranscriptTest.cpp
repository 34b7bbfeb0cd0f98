// The transcript as a person reads it: lines that fit 120 columns, each
// answer with the request it answers, what the emulator's faults did, an
// event's list named rather than repeated, the cause of every table change,
// the expectations as they pass; --wide for everything on one line.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "sim/DemoScenario.h"
#include "logininfo/emulator.h"
#include "sim/ScenarioRunner.h"
#include "sim/SimHost.h"
#include "sim/SimLoop.h"
#include "sim/ValueText.h"

namespace {

struct Session {
    std::ostringstream text;
    linfo::emulator::Emulator emulator;
    Transcript transcript;
    SimHost host{transcript, emulator, LINFO_MODULE_PATH};
    ScenarioRunner runner{host, emulator, transcript};

    explicit Session(Transcript::Options options = Transcript::Options{}) : transcript(text, options) { host.load(); }
    void play(const std::string& steps) {
        std::istringstream in(steps);
        runner.runStream(in, "test");
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(text.str());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    bool has(const std::string& line) const {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
};

}  // namespace

TEST(Transcript, TheDemoFitsTheWidthAndSaysWhatCameFromWhat) {
    Session s;
    s.play(kDemoScenario);
    ASSERT_EQ(s.runner.failed(), 0) << s.text.str();
    const std::vector<std::string> all = s.lines();
    for (const std::string& l : all) EXPECT_LE(ValueText::displayWidth(l), 120u) << l;
    const char* expected[] = {
        // The drop, and the retry that says so.
        "00:00.000  xx request 1795 #1 dropped by the emulator's fault: it gets no answer",
        "02:00.000  -> request 1795 #6 to UInfo, again (#1 got no answer) PGetAndCheckUInfoReq {ver=0, uid=1001, "
        "passwd=<hidden>,",
        // Answers name their request; the 20999 list is not repeated.
        "00:00.000  <- packet 20999 code 200 answers 20743 #5 +0 ms PGetGuildInfoRes {uid=1001,",
        "00:00.000  <= event 91006 guildInfo {uid=1001, entries=<the 3 entries of 20999 above>, tailValue=0, "
        "tailFlag=false}",
        "02:00.000  <= event 91000 uinfo {answer=<the fields of 2051 above>, result=0, uid=1001}",
        // One remark, two writes of the row: both put down to the answer.
        "02:00.000  ~~ tblLoginSList: 0 added, 1 changed, 0 removed (4358 answer to 4102 #8)",
        "02:00.000  ~~ tblLoginSList: 0 added, 1 changed, 0 removed (4358 answer to 4102 #8, its 2nd write of the "
        "table)",
        "02:00.000  ~~ tblLoginSList: 0 added, 5 changed, 0 removed (4870 answer to 4614 #12)",
        "02:00.000  <- packet 2054 code 200 push resync PEmpty {}",
        "02:00.000  ~~ tblLoginSList: removed (logout)",
        "02:00.000  ok expect event 91000 {uid=1001, result=0}",
        // A table wider than the width comes in parts.
        "tblLoginSList (5 rows, in 2 parts of at most 120 columns)",
    };
    for (const char* line : expected) EXPECT_TRUE(s.has(line)) << line << "\n" << s.text.str();
    // Every expectation that passed has its line.
    auto ok = std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.find("  ok expect ") == 9; });
    EXPECT_EQ(ok, s.runner.passed());
    // A body longer than five lines of hex is cut after four, with its
    // length (the 274 bytes of 2051); one of five lines is shown whole.
    EXPECT_TRUE(s.has("              hex … 82 more bytes, 274 in all (--wide shows them)")) << s.text.str();
    EXPECT_EQ(std::count(all.begin(), all.end(), "              hex … 82 more bytes, 274 in all (--wide shows them)"),
              1);
}

TEST(Transcript, FaultsAndOriginsOfPackets) {
    Session s(Transcript::Options{false, false, true});
    s.play(
        "fault delay 4614 5s\nfault code 2311 404\nlogin\nadvance 5s\nfault drop 4614 2\npush resync\n"
        "packet 2310 {list=[]}\n");
    const char* expected[] = {
        "00:05.000  <- packet 4870 code 200 answers 4614 #2 +5 s (delayed 5 s by the fault) PSyncSListRes {list=[",
        ("00:00.000  <- packet 2567 code 404 answers 2311 #3 +0 ms (code 200 made 404 by the fault) PSyncMListRes "
         "{value1=0,"),
        "00:05.000  <- packet 2054 code 200 push resync PEmpty {}",
        "00:05.000  xx request 4614 #6 dropped by the emulator's fault: it gets no answer (1 more of 4614 will be)",
        "00:05.000  <- packet 2310 code 200 from the scenario PSyncQListRes {list=[]}",
    };
    for (const char* line : expected) EXPECT_TRUE(s.has(line)) << line << "\n" << s.text.str();
}

TEST(Transcript, WideWritesEverythingOnOneLine) {
    Session s(Transcript::Options{true, false, true, true});
    s.play(kDemoScenario);
    const std::string all = s.text.str();
    EXPECT_NE(
        all.find(
            "<- packet 20999 code 200 answers 20743 #5 +0 ms PGetGuildInfoRes {uid=1001, entries=[{infoId=50007, "
            "infoName=\"Dev Corner\", infoCode=255, infoFlag=true, infoValue1=807, infoValue2=900}, {infoId=50002,"),
        std::string::npos)
        << all;
    EXPECT_EQ(all.find("more bytes"), std::string::npos);
    EXPECT_EQ(all.find("in 2 parts"), std::string::npos);
}

TEST(ValueText, ShortensAndFolds) {
    struct Case {
        const char* label;
        sox::Value value;
        std::size_t width;
        std::vector<std::string> lines;
    };
    sox::Value longText = sox::Value::record();
    longText.add("text", sox::Value::ofBytes(std::string(4096, 'a')));
    sox::Value utf8 = sox::Value::record();
    std::string cafe;
    for (int i = 0; i < 20; ++i) cafe += "caf\xC3\xA9";
    utf8.add("name", sox::Value::ofBytes(cafe));
    sox::Value list = sox::Value::record();
    sox::Value items = sox::Value::list();
    for (int i = 1; i <= 3; ++i) {
        sox::Value r = sox::Value::record();
        r.add("sid", sox::Value::ofNumber(static_cast<uint64_t>(i)));
        r.add("name", sox::Value::ofBytes("channel " + std::to_string(i)));
        items.items.push_back(r);
    }
    list.add("list", items);
    const Case cases[] = {
        {"a long text", longText, 120, {"> {text=<4,096 bytes: \"aaaaaaaaaaaaaaaaaaaaaaaa…\">}"}},
        {"cut on a character",
         utf8,
         120,
         {"> {name=<100 bytes: \"caf\xC3\xA9"
          "caf\xC3\xA9"
          "caf\xC3\xA9"
          "caf\xC3\xA9"
          "caf…\">}"}},
        {"wide keeps it", utf8, 0, {"> {name=\"" + cafe + "\"}"}},
        {"fits",
         list,
         120,
         {"> {list=[{sid=1, name=\"channel 1\"}, {sid=2, name=\"channel 2\"}, {sid=3, name=\"channel 3\"}]}"}},
        {"folded",
         list,
         40,
         {"> {list=[", "      {sid=1, name=\"channel 1\"},", "      {sid=2, name=\"channel 2\"},",
          "      {sid=3, name=\"channel 3\"}", "    ]}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ValueText::fold("> ", c.value, c.width, 2), c.lines);
    }
}

// A closure posted by a closure for the same moment runs in the same round,
// even when it is given the address the first one had.
TEST(SimLoop, AClosurePostedForNowRunsNow) {
    SimLoop loop;
    int ran = 0;
    loop.later(0, [&] {
        loop.later(0, [&] {
            ++ran;
            loop.later(0, [&] { ++ran; });
        });
    });
    loop.drain();
    EXPECT_EQ(ran, 2);
}
