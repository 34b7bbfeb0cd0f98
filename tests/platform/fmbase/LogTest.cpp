/*
 * Drives DoLog through replaceable sinks and checks what a record holds, which lines a sink is
 * handed and how calls from several threads meet. Sink and threshold belong to the whole process,
 * so tests put them back, through LogScope or by hand with what SetLogSink returned. LogScope's
 * sink copies each record into a vector, which the test reads once DoLog has returned.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fmbase/Log.h"

namespace {

// Installs a capturing sink and the given threshold; restores both.
class LogScope {
public:
    explicit LogScope(LogSinkLines lines = LogSinkLines::Every) : m_level(GetLogLevel()) {
        // The sink holds this and appends with no lock of its own, so the scope must stay where it
        // was built and lines must come one at a time.
        m_previous = SetLogSink([this](const LogRecord& r) { records.push_back(r); }, lines);
    }
    ~LogScope() {
        // Runs before records is destroyed, so that no later line reaches the dead vector through
        // the sink.
        SetLogSink(m_previous);
        SetLogLevel(m_level);
    }
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

    std::vector<LogRecord> records;

private:
    int m_level;
    LogSink m_previous;
};

}  // namespace

TEST(Log, SinkReceivesAllSixArguments) {
    LogScope log;
    DoLog(3, "ProtocolTest", "dir\\File.cpp", 42, "TEST_LOG", u"caf\u00E9 \U0001F600");
    DoLog(1, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(log.records.size(), 2u);
    const LogRecord& r = log.records[0];
    EXPECT_EQ(r.level, 3);
    EXPECT_EQ(r.module, "ProtocolTest");
    EXPECT_EQ(r.file, "dir\\File.cpp");
    EXPECT_EQ(r.line, 42);
    EXPECT_EQ(r.macro, "TEST_LOG");
    EXPECT_EQ(r.text, u"caf\u00E9 \U0001F600");
    // Null pointers arrive as empty strings.
    const LogRecord& empty = log.records[1];
    EXPECT_EQ(empty.module, "");
    EXPECT_EQ(empty.file, "");
    EXPECT_EQ(empty.macro, "");
    EXPECT_EQ(empty.text, u"");
}

TEST(Log, DisabledLevelsStillReachTheSink) {
    // Whether to build a line is the caller's choice (IsLogLevelEnabled);
    // DoLog hands every line on.
    LogScope log;
    // Threshold 0 disables level 1, so the line arrives only because this scope's sink takes every
    // line.
    SetLogLevel(0);
    DoLog(1, "M", "f", 1, "X", u"kept");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, u"kept");
}

TEST(Log, LevelThreshold) {
    // Read before this test sets anything, so it holds only if tests run earlier in the process
    // put the threshold back.
    EXPECT_EQ(GetLogLevel(), 1) << "the default threshold";
    // A level is enabled from 1 up to and including the threshold: threshold 3 lets 1 and 3
    // through but not 0 or 4, and threshold 0 lets neither 0 nor 1 through.
    struct Case {
        int threshold;
        int level;
        bool enabled;
    } cases[] = {
        {1, 1, true},  {1, 0, false}, {1, 2, false}, {1, -1, false}, {0, 1, false},
        {0, 0, false}, {3, 1, true},  {3, 3, true},  {3, 4, false},  {3, 0, false},
    };
    LogScope restore;
    for (const Case& c : cases) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold) + ", level " + std::to_string(c.level));
        SetLogLevel(c.threshold);
        EXPECT_EQ(GetLogLevel(), c.threshold);
        EXPECT_EQ(IsLogLevelEnabled(c.level), c.enabled);
    }
}

TEST(Log, SetLogSinkReturnsThePreviousSinkAndEmptyRestoresStandardError) {
    std::vector<std::string> seen;
    LogSink first = [&](const LogRecord& r) { seen.push_back("first:" + r.module); };
    LogSink second = [&](const LogRecord& r) { seen.push_back("second:" + r.module); };

    LogSink original = SetLogSink(first);
    EXPECT_FALSE(original) << "the standard-error sink is reported as an empty function";
    LogSink previous = SetLogSink(second);
    ASSERT_TRUE(previous);
    // A replaced sink is still an ordinary function: this call bypasses DoLog and lands in seen
    // ahead of the logged line.
    previous(LogRecord{1, "direct", "", 0, "", u""});
    DoLog(1, "logged", "", 0, "", u"");
    EXPECT_EQ(seen, (std::vector<std::string>{"first:direct", "second:logged"}));

    LogSink last = SetLogSink(LogSink());
    ASSERT_TRUE(last);
    testing::internal::CaptureStderr();
    DoLog(1, "ProtocolTest", "file", 7, "M", u"caf\u00E9");
    // An unpaired surrogate cannot be UTF-8; it prints as U+FFFD.
    DoLog(1, "ProtocolTest", "file", 8, "M", u"a\xD800z");
    std::string printed = testing::internal::GetCapturedStderr();
    // Only module and text are printed. U+00E9 becomes the two bytes C3 A9, and the lone D800
    // becomes EF BF BD while the letters around it survive.
    EXPECT_EQ(printed, "[ProtocolTest] caf\xC3\xA9\n[ProtocolTest] a\xEF\xBF\xBDz\n");
    EXPECT_EQ(seen.size(), 2u) << "the replaced sinks hear nothing more";
}

TEST(Log, SinkMayReplaceItselfWhileRunning) {
    std::vector<std::u16string> later;
    // Swaps sinks from inside a sink call, which would block if SetLogSink waited for the running
    // line to end. The first line is used up by the swap, so later holds only the second.
    LogSink replacing = [&](const LogRecord&) { SetLogSink([&](const LogRecord& r) { later.push_back(r.text); }); };
    LogSink original = SetLogSink(replacing);
    DoLog(1, "M", "f", 1, "X", u"first");
    DoLog(1, "M", "f", 1, "X", u"second");
    SetLogSink(original);
    EXPECT_EQ(later, (std::vector<std::u16string>{u"second"}));
}

TEST(Log, SinkIsCalledOneLineAtATimeFromManyThreads) {
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    int lines = 0;  // guarded by the sink's lock
    LogSink original = SetLogSink([&](const LogRecord& r) {
        // fetch_add returns the count before the addition; anything but 0 means another call is
        // still between here and fetch_sub.
        if (inside.fetch_add(1) != 0) overlapped = true;
        if (r.text == u"line") ++lines;
        std::this_thread::yield();
        inside.fetch_sub(1);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kLines; ++i) DoLog(1, "M", "f", i, "X", u"line");
        });
    }
    // After the joins no sink call is running, so lines can be read without a lock and the sink's
    // references to locals are no longer in use.
    for (auto& t : threads) t.join();
    SetLogSink(original);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST(Log, EachSinkIsHandedTheLinesItTakes) {
    struct Case {
        LogSinkLines lines;
        int threshold;
        int level;
        bool handed;
    } cases[] = {
        {LogSinkLines::Every, 1, 1, true},        {LogSinkLines::Every, 0, 1, true},
        {LogSinkLines::Every, 1, 2, true},        {LogSinkLines::Every, 1, 0, true},
        {LogSinkLines::EnabledOnly, 1, 1, true},  {LogSinkLines::EnabledOnly, 3, 3, true},
        {LogSinkLines::EnabledOnly, 0, 1, false}, {LogSinkLines::EnabledOnly, 1, 2, false},
        {LogSinkLines::EnabledOnly, 1, 0, false}, {LogSinkLines::EnabledOnly, 1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines == LogSinkLines::Every ? "every line" : "enabled lines only") +
                     ", threshold " + std::to_string(c.threshold) + ", level " + std::to_string(c.level));
        // Built anew for each case, so records starts empty, and destroyed before the next, which
        // also undoes the threshold set below.
        LogScope log(c.lines);
        SetLogLevel(c.threshold);
        DoLog(c.level, "M", "f", 7, "X", u"text");
        if (c.handed) {
            ASSERT_EQ(log.records.size(), 1u);
            EXPECT_EQ(log.records[0].level, c.level);
            EXPECT_EQ(log.records[0].line, 7);
            EXPECT_EQ(log.records[0].text, u"text");
        } else {
            EXPECT_TRUE(log.records.empty());
        }
    }
    // The sink that replaces an enabled-only one takes every line again.
    LogScope every;
    // An enabled-only sink would not be handed level 1 at threshold 0, so the line's arrival shows
    // that the last case's mode is gone.
    SetLogLevel(0);
    DoLog(1, "M", "f", 8, "X", u"again");
    ASSERT_EQ(every.records.size(), 1u);
    EXPECT_EQ(every.records[0].text, u"again");
}

TEST(Log, DisabledLineForAnEnabledOnlySinkTakesNoLockAndReadsNoString) {
    // The strings of the disabled line point at a page that cannot be read:
    // reading any of them ends the test with a fault.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* unreadable = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    const auto* narrow = static_cast<const char*>(unreadable);
    const auto* wide = static_cast<const char16_t*>(unreadable);

    // Another thread's line holds the log's lock while its sink waits: a
    // DoLog that took the lock would wait for it for ever.
    std::mutex m;
    std::condition_variable cv;
    bool inSink = false;
    bool release = false;
    const int level = GetLogLevel();
    LogSink previous = SetLogSink(
        [&](const LogRecord&) {
            std::unique_lock<std::mutex> lock(m);
            inSink = true;
            cv.notify_all();
            // Waiting lets go of m but not of the log's lock, which is what the disabled line must
            // do without.
            cv.wait(lock, [&] { return release; });
        },
        LogSinkLines::EnabledOnly);
    // The holder's level 1 passes this threshold; level 2 of the line under test does not.
    SetLogLevel(1);
    std::thread holder([] { DoLog(1, "M", "f", 1, "X", u"held"); });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return inSink; });
    }
    // On a thread of its own, so that a DoLog that waited for the lock fails
    // the test at a deadline that only such a wait reaches, not by hanging.
    auto disabled = std::async(std::launch::async, [&] { DoLog(2, narrow, narrow, 2, narrow, wide); });
    // An EXPECT, so that a failure still goes on to release the sink and join the holder.
    EXPECT_EQ(disabled.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    disabled.get();
    holder.join();
    SetLogSink(previous);
    SetLogLevel(level);
    munmap(unreadable, page);
}

TEST(Log, EachLineCarriesItsOwnStringsWhenABufferIsReused) {
    // One buffer for module, file and macro, rewritten between the lines:
    // each record holds what the buffer said at its own line.
    LogScope log;
    char buffer[16];
    // The order matters: the same text twice, then a shorter and a longer one sharing its start,
    // an empty one, and two of equal length that differ only in the first character. Comparing
    // addresses, lengths or prefixes alone would take some of these for unchanged.
    const char* texts[] = {"abc", "abc", "ab", "abcd", "", "xbcd", "abcd"};
    for (const char* text : texts) {
        std::snprintf(buffer, sizeof buffer, "%s", text);
        DoLog(1, buffer, buffer, 1, buffer, u"t");
    }
    DoLog(1, nullptr, nullptr, 1, nullptr, nullptr);
    ASSERT_EQ(log.records.size(), std::size(texts) + 1);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.records[i].module, texts[i]);
        EXPECT_EQ(log.records[i].file, texts[i]);
        EXPECT_EQ(log.records[i].macro, texts[i]);
    }
    EXPECT_EQ(log.records.back().module, "");
    EXPECT_EQ(log.records.back().file, "");
    EXPECT_EQ(log.records.back().macro, "");
}

TEST(Log, TextsOfEveryLengthAroundTheLengthStepArriveWhole) {
    LogScope log;
    SetLogLevel(1);
    const std::u16string units = u"abcdefghij\u4E2D";
    // n runs from 0 to 11, the last unit being the one outside ASCII, which gives 12 records. The
    // temporary substring lives until DoLog returns, so the record needs its own copy.
    for (std::size_t n = 0; n <= units.size(); ++n) DoLog(1, "M", "F", 1, "L", units.substr(0, n).c_str());
    ASSERT_EQ(log.records.size(), units.size() + 1);
    for (std::size_t n = 0; n <= units.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(log.records[n].text, units.substr(0, n));
    }
}
