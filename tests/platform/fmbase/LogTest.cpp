#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fmbase/Log.h"

namespace {

// How a test sets its sink: naming which lines it takes, or leaving that to
// SetLogSink's default.
enum class Setting { Every, EnabledOnly, Default };

const char* nameOf(Setting s) {
    switch (s) {
        case Setting::Every:
            return "every line";
        case Setting::EnabledOnly:
            return "enabled lines only";
        case Setting::Default:
            return "SetLogSink's default";
    }
    return "?";
}

LogSink install(LogSink sink, Setting how) {
    switch (how) {
        case Setting::Every:
            return SetLogSink(std::move(sink), LogSinkLines::Every);
        case Setting::EnabledOnly:
            return SetLogSink(std::move(sink), LogSinkLines::EnabledOnly);
        case Setting::Default:
            break;
    }
    return SetLogSink(std::move(sink));
}

// Installs a capturing sink and the given threshold; restores both.
class LogScope {
public:
    explicit LogScope(Setting how = Setting::Every) : m_level(GetLogLevel()) {
        m_previous = install([this](const LogRecord& r) { records.push_back(r); }, how);
    }
    ~LogScope() {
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

// Another thread's line holds the log's lock while its sink waits; the sink
// first puts `inPlace` where it is (SetLogSink from inside a sink), so that
// the test's own lines meet that sink with the lock held. The destructor
// lets the line end and puts back the sink and threshold of before, on every
// way out of the test.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(std::function<void()> inPlace) : m_level(GetLogLevel()) {
        m_previous = SetLogSink(
            [this, inPlace = std::move(inPlace)](const LogRecord&) {
                inPlace();
                std::unique_lock<std::mutex> lock(m_mutex);
                m_inSink = true;
                m_cv.notify_all();
                m_cv.wait(lock, [&] { return m_release; });
            },
            LogSinkLines::Every);
        SetLogLevel(1);
        m_holder = std::thread([] { DoLog(1, "M", "f", 1, "X", u"held"); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return m_inSink; });
    }
    ~LockHeldElsewhere() {
        release();
        m_holder.join();
        SetLogSink(m_previous);
        SetLogLevel(m_level);
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    // Whether the other thread's line reached its sink (and holds the lock).
    bool held() const { return m_held; }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_release = true;
        m_cv.notify_all();
    }

private:
    int m_level;
    LogSink m_previous;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_inSink = false;
    bool m_release = false;
    bool m_held = false;
    std::thread m_holder;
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
    // DoLog hands every line on to a sink that takes every line.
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
        Setting how;
        int threshold;
        int level;
        bool handed;
    } cases[] = {
        {Setting::Every, 1, 1, true},         {Setting::Every, 0, 1, true},        {Setting::Every, 1, 2, true},
        {Setting::Every, 1, 0, true},         {Setting::EnabledOnly, 1, 1, true},  {Setting::EnabledOnly, 3, 3, true},
        {Setting::EnabledOnly, 0, 1, false},  {Setting::EnabledOnly, 1, 2, false}, {Setting::EnabledOnly, 1, 0, false},
        {Setting::EnabledOnly, 1, -1, false}, {Setting::Default, 1, 1, true},      {Setting::Default, 3, 3, true},
        {Setting::Default, 0, 1, false},      {Setting::Default, 1, 2, false},     {Setting::Default, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.how)) + ", threshold " + std::to_string(c.threshold) + ", level " +
                     std::to_string(c.level));
        LogScope log(c.how);
        SetLogLevel(c.threshold);
        // The inline check a caller makes before it hands an empty line on.
        EXPECT_EQ(fmbase::logEmptyLineWanted(), c.how == Setting::Every);
        DoLog(c.level, "M", "f", 7, "X", u"text");
        DoLog(c.level, "M", "f", 8, "X", u"");
        if (c.handed) {
            ASSERT_EQ(log.records.size(), 2u);
            EXPECT_EQ(log.records[0].level, c.level);
            EXPECT_EQ(log.records[0].line, 7);
            EXPECT_EQ(log.records[0].text, u"text");
            EXPECT_EQ(log.records[1].line, 8);
            EXPECT_EQ(log.records[1].text, u"");
        } else {
            EXPECT_TRUE(log.records.empty());
        }
    }
    // The sink that replaces an enabled-only one takes every line again.
    LogScope every;
    SetLogLevel(0);
    EXPECT_TRUE(fmbase::logEmptyLineWanted());
    DoLog(1, "M", "f", 8, "X", u"again");
    ASSERT_EQ(every.records.size(), 1u);
    EXPECT_EQ(every.records[0].text, u"again");
}

TEST(Log, StandardErrorSinkPrintsEveryLineThatHasATextWhateverItsLevel) {
    struct Case {
        int threshold;
        int level;
        const char16_t* text;
        const char* printed;
    } cases[] = {
        {1, 1, u"on", "[M] on\n"},
        {0, 1, u"off", "[M] off\n"},
        {1, 2, u"above", "[M] above\n"},
        {1, 0, u"zero", "[M] zero\n"},
        {1, 1, u"", ""},
        {0, 1, u"", ""},
        {0, 1, nullptr, ""},
    };
    const int level = GetLogLevel();
    LogSink previous = SetLogSink(LogSink());
    for (const Case& c : cases) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold) + ", level " + std::to_string(c.level) +
                     ", printed \"" + c.printed + "\"" + (c.text ? "" : ", a null text"));
        SetLogLevel(c.threshold);
        EXPECT_FALSE(fmbase::logEmptyLineWanted()) << "the standard-error sink prints no empty line";
        testing::internal::CaptureStderr();
        DoLog(c.level, "M", "f", 1, "X", c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
    SetLogSink(previous);
    SetLogLevel(level);
}

TEST(Log, DisabledLineThatNoSinkPrintsTakesNoLockAndReadsNoName) {
    // Module, file and macro point at a page that cannot be read (and so
    // does the text, where no sink would look at it): reading any of them
    // ends the test with a fault.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* unreadable = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    struct Unmap {
        void* at;
        std::size_t size;
        ~Unmap() { munmap(at, size); }
    } unmap{unreadable, page};
    const auto* narrow = static_cast<const char*>(unreadable);
    const auto* wide = static_cast<const char16_t*>(unreadable);

    struct Case {
        const char* label;
        std::function<void()> inPlace;
        const char16_t* text;
    } cases[] = {
        {"a sink of enabled lines only, any text",
         [] { SetLogSink([](const LogRecord&) {}, LogSinkLines::EnabledOnly); }, wide},
        {"a sink set with the default, any text", [] { SetLogSink([](const LogRecord&) {}); }, wide},
        {"the standard-error sink, an empty text", [] { SetLogSink(LogSink()); }, u""},
        {"the standard-error sink, no text", [] { SetLogSink(LogSink()); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Destroyed after the lock is let go, so that a DoLog that waits for
        // it ends before its future is.
        std::future<void> disabled;
        LockHeldElsewhere lock(c.inPlace);
        ASSERT_TRUE(lock.held()) << "another thread's line did not reach its sink within 60 s";
        // On a thread of its own, so that a DoLog that waited for the lock
        // fails the test at a deadline that only such a wait reaches, not by
        // hanging.
        const char16_t* text = c.text;
        disabled = std::async(std::launch::async, [=] { DoLog(2, narrow, narrow, 2, narrow, text); });
        EXPECT_EQ(disabled.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "DoLog of a disabled line did not return within 60 s while another thread held the log's lock";
        lock.release();
        disabled.get();
    }
}

TEST(Log, NoSinkOfEnabledLinesIsHandedADisabledLineWhileSinksChange) {
    // Lines of a disabled level on four threads while the sink changes
    // between one of every line, one of enabled lines only and the
    // standard-error one: a DoLog that looked before the change still hands
    // its line only to a sink that takes it. The loggers write so many lines
    // each; the sink changes until they are done.
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    const int level = GetLogLevel();
    SetLogLevel(1);
    std::atomic<int> done{0};
    uint64_t enabledOnly = 0;        // counted under the log's lock
    std::vector<LogRecord> strange;  // likewise: an every-line record that is not the lines below
    LogSink everySink = [&](const LogRecord& r) {
        if (r.level != 2 || r.line != 3 || !r.text.empty() || r.module != "M") strange.push_back(r);
    };
    LogSink enabledOnlySink = [&](const LogRecord&) { ++enabledOnly; };
    LogSink previous = SetLogSink(everySink, LogSinkLines::Every);
    testing::internal::CaptureStderr();
    {
        std::vector<std::thread> threads;
        struct Join {
            std::vector<std::thread>& threads;
            ~Join() {
                for (auto& t : threads) t.join();
            }
        } join{threads};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kLines; ++i) {
                    DoLog(2, "M", "f", 3, "X", u"");
                    if (fmbase::logEmptyLineWanted()) DoLog(2, "M", "f", 3, "X", nullptr);
                }
                ++done;
            });
        }
        while (done.load() < kThreads) {
            SetLogSink(enabledOnlySink, LogSinkLines::EnabledOnly);
            SetLogSink(LogSink());
            SetLogSink(everySink, LogSinkLines::Every);
        }
    }
    SetLogSink(previous);
    SetLogLevel(level);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the standard-error sink printed an empty line";
    EXPECT_EQ(enabledOnly, 0u) << "a sink of enabled lines only was handed a line of a disabled level";
    EXPECT_TRUE(strange.empty()) << "a record of the sink of every line is not the line logged";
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
