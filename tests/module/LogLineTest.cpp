/*
 * Checks the log lines made by linfo::log and LInfoLogLine as a capturing sink receives them. The
 * message comes either as a template argument or as a run-time string, and both forms must give
 * the same level, module, file, line number and text. The tests also cover value formatting, a
 * disabled level and the growth of the line buffer. A capture has to exist before the calls it is
 * to record, and lines are compared in call order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/LInfoLog.h"
#include "fmbase/Log.h"
#include "support/TestHost.h"

namespace {

// Changes the process-wide log level for one scope. The destructor puts the old level back even
// when an ASSERT returns early, so later tests are not affected.
class LogLevelGuard {
public:
    // The old level is read in the initializer list, before the body overwrites it.
    explicit LogLevelGuard(int level) : m_saved(GetLogLevel()) { SetLogLevel(level); }
    ~LogLevelGuard() { SetLogLevel(m_saved); }

private:
    int m_saved;
};

}  // namespace

// Each form twice: the message written in the code (its constant part built
// when the module compiles) and the same message made at run time.
TEST(LogLine, EachFormCarriesAllSixArguments) {
    LogCapture log;
    linfo::log<"LInfoReqHandler::~LInfoReqHandler">();
    linfo::log<"LInfoSlistMgr::addFavor, sid=">(uint32_t{100});
    // The middle value is the largest uint32_t; printed as signed it would come out as -1.
    linfo::log<"LInfoUserMgr::onGetAndCheckUInfo, ver/uid/ret=">(uint32_t{0}, uint32_t{4294967295u}, uint32_t{1});
    const std::string text = "LInfoReqHandler::~LInfoReqHandler";
    const std::string one = "LInfoSlistMgr::addFavor, sid=";
    const std::string three = "LInfoUserMgr::onGetAndCheckUInfo, ver/uid/ret=";
    linfo::log(text);
    linfo::log(one, uint32_t{100});
    linfo::log(three, uint32_t{0}, uint32_t{4294967295u}, uint32_t{1});

    // Guards the indexing below, which takes for granted that all six lines arrived.
    ASSERT_EQ(log.lines().size(), 6u);
    // Three rows serve six calls: i % 3 pairs call 0 with call 3, and so on. The reported line
    // number depends on the number of values: 10 for none, 26 for one and 60 for three.
    struct Expected {
        int line;
        const char* text;
    } expected[] = {
        {10, "[login] LInfoReqHandler::~LInfoReqHandler"},
        {26, "[login] LInfoSlistMgr::addFavor, sid= 100"},
        {60, "[login] LInfoUserMgr::onGetAndCheckUInfo, ver/uid/ret= 0, 4294967295, 1"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(std::string(i < 3 ? "written in the code: " : "made at run time: ") + expected[i % 3].text);
        const auto& l = log.lines()[i];
        EXPECT_EQ(l.level, 1);
        EXPECT_EQ(l.module, "ProtocolLInfo");
        EXPECT_EQ(l.file, "packages\\login\\logininfo\\LInfoLog");
        EXPECT_EQ(l.line, expected[i % 3].line);
        EXPECT_EQ(l.macro, "LINFO_LOG");
        EXPECT_EQ(l.text, expected[i % 3].text);
    }
}

TEST(LogLine, ValuesOfEveryWidthAndText) {
    LogCapture log;
    // uint8_t is a character type in C++, so this catches a value written as a character instead
    // of as 255.
    linfo::log<"byte=">(uint8_t{255});
    linfo::log<"short=">(uint16_t{65535});
    linfo::log<"text=">(std::string("caf\xC3\xA9"));
    // UTF-16 input must reach the sink as UTF-8: U+4E2D becomes the bytes E4 B8 AD.
    linfo::log<"wide=">(std::u16string(u"\u4E2D"));
    linfo::log(std::string("text="), std::string("caf\xC3\xA9"));
    linfo::log(std::string("caf\xC3\xA9="), uint8_t{1});
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] byte= 255", "[login] short= 65535",
                                                     "[login] text= caf\xC3\xA9", "[login] wide= \xE4\xB8\xAD",
                                                     "[login] text= caf\xC3\xA9", "[login] caf\xC3\xA9= 1"}));
}

TEST(LogLine, NumbersOfEveryDigitCount) {
    LogCapture log;
    // Includes both sides of a change in digit count (7 and 10, 99 and 100) and the largest
    // uint64_t, with 20 digits.
    const uint64_t values[] = {0, 7, 10, 99, 100, 65535, 78339, 4294967295u, 18446744073709551615u};
    for (uint64_t v : values) linfo::log<"n=">(v);
    for (uint64_t v : values) linfo::log(std::string("n="), v);
    std::vector<std::string> expected;
    for (int form = 0; form < 2; ++form) {
        for (uint64_t v : values) expected.push_back("[login] n= " + std::to_string(v));
    }
    EXPECT_EQ(log.texts(), expected);
}

TEST(LogLine, DisabledLevelReachesASinkOfEveryLineWithAnEmptyText) {
    LogCapture log;
    // Declared after the capture, so the level is restored before the capture ends.
    LogLevelGuard off(0);
    linfo::log<"LInfoReqHandler::~LInfoReqHandler">();
    linfo::log<"LInfoSlistMgr::addFavor, sid=">(uint32_t{100});
    linfo::log<"three=">(uint32_t{1}, uint32_t{2}, uint32_t{3});
    linfo::log(std::string("LInfoSlistMgr::addFavor, sid="), uint32_t{100});
    ASSERT_EQ(log.lines().size(), 4u);
    // The last call uses the run-time form with one value, hence 26 again.
    const int lines[] = {10, 26, 60, 26};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.lines()[i].line, lines[i]);
        EXPECT_EQ(log.lines()[i].text, "");
    }
}

TEST(LogLine, MovesFromStackToPowerOfTwoHeapBuffer) {
    // The capacity must stay above the text length: 511 units fit in 512, but 512 units already
    // need 1024. Likewise 3000 goes to 4096, past 2048.
    struct Case {
        std::size_t units;
        std::size_t capacity;
    } cases[] = {{511, 512}, {512, 1024}, {1023, 1024}, {1024, 2048}, {3000, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        // A new capture for each size, so the line looked at is always the first.
        LogCapture log;
        LInfoLogLine line(10);
        line.append(std::string(c.units, 'x'));
        EXPECT_EQ(line.capacity(), c.capacity);
        EXPECT_EQ(line.text().size(), c.units);
        line.write();
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].text, std::string(c.units, 'x'));
    }
}
