// Logging: every line goes to one sink, called under a lock one line at a
// time; by default the sink prints the line to standard error as UTF-8.

#include "fmbase/Log.h"

#include <utf8.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Lock.h"

using fmbase::Guard;
using fmbase::NestingMutex;

std::atomic<int> fmbase::g_logThreshold{1};
std::atomic<bool> fmbase::g_logEveryLine{false};

namespace {

// Which lines of a disabled level the sink in place is handed. Read by every
// DoLog of a disabled line before anything else, so kept outside the logger
// (constant-initialized, with no guard of a function-local static to check),
// as the threshold is; written under the logger's lock with the sink.
enum class DisabledLines : unsigned char {
    None,      // a sink of enabled lines only
    WithText,  // the standard-error sink: a line with no text prints nothing
    All,       // a sink set with LogSinkLines::Every
};
std::atomic<DisabledLines> g_disabledLines{DisabledLines::WithText};

bool hasText(const char16_t* text) { return text && text[0] != 0; }

// Whether a line of a disabled level goes on to the sink. The text is read
// only for the standard-error sink.
bool handsDisabledLine(DisabledLines which, const char16_t* text) {
    return which == DisabledLines::All || (which == DisabledLines::WithText && hasText(text));
}

// The record's string takes `from` (null: empty). Most lines of a program
// name the same module, file and macro as the line before: a string that
// already holds the text (compared up to the terminator of either) is left
// as it is.
void assignText(std::string& to, const char* from) {
    if (!from) from = "";
    if (std::strcmp(to.c_str(), from) == 0) return;
    to.assign(from);
}

// The units before the terminator, four a step (the standard length walks
// one unit a step).
std::size_t textLength(const char16_t* text) {
    const char16_t* p = text;
    for (;; p += 4) {
        if (p[0] == 0) return static_cast<std::size_t>(p - text);
        if (p[1] == 0) return static_cast<std::size_t>(p - text) + 1;
        if (p[2] == 0) return static_cast<std::size_t>(p - text) + 2;
        if (p[3] == 0) return static_cast<std::size_t>(p - text) + 3;
    }
}

void fill(LogRecord& record, int level, const char* module, const char* file, int line, const char* macro,
          const char16_t* text) {
    record.level = level;
    assignText(record.module, module);
    assignText(record.file, file);
    record.line = line;
    assignText(record.macro, macro);
    if (text)
        record.text.assign(text, textLength(text));
    else
        record.text.clear();
}

class Logger {
public:
    void write(int level, const char* module, const char* file, int line, const char* macro, const char16_t* text) {
        Guard<NestingMutex> lock(m_lock);
        // The sink may have been replaced since DoLog looked: the line goes
        // only to a sink that takes it.
        if (!fmbase::logLevelEnabled(level) && !handsDisabledLine(m_disabledLines, text)) return;
        // A sink that logs finds the logger's record in use: its line gets a
        // record of its own.
        if (m_recordInUse) {
            LogRecord record;
            fill(record, level, module, file, line, macro, text);
            deliver(record);
            return;
        }
        // Otherwise the one record, filled again under the lock, so that a
        // line costs no allocation once its strings are long enough.
        m_recordInUse = true;
        struct Release {
            bool& inUse;
            ~Release() { inUse = false; }
        } release{m_recordInUse};
        fill(m_record, level, module, file, line, macro, text);
        deliver(m_record);
    }

    LogSink replace(LogSink sink, LogSinkLines lines) {
        const DisabledLines disabled = !sink                          ? DisabledLines::WithText
                                       : lines == LogSinkLines::Every ? DisabledLines::All
                                                                      : DisabledLines::None;
        auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
        Guard<NestingMutex> lock(m_lock);
        std::shared_ptr<const LogSink> previous = std::exchange(m_sink, std::move(next));
        m_disabledLines = disabled;
        g_disabledLines.store(disabled, std::memory_order_relaxed);
        fmbase::g_logEveryLine.store(disabled == DisabledLines::All, std::memory_order_relaxed);
        LogSink returned = previous ? *previous : LogSink();
        // A sink that replaces itself while it runs is kept alive until the
        // outermost line it is delivering is done.
        if (m_delivering > 0 && previous) m_retired.push_back(std::move(previous));
        return returned;
    }

private:
    static bool isLead(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
    static bool isTrail(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

    static std::string toUtf8(const std::u16string& text) {
        std::string out;
        out.reserve(text.size());
        try {
            utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
        } catch (const utf8::exception&) {
            // utfcpp refuses unpaired surrogates: print U+FFFD in their place.
            std::u16string clean;
            clean.reserve(text.size());
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (isLead(text[i]) && i + 1 < text.size() && isTrail(text[i + 1])) {
                    clean.append(text, i, 2);
                    ++i;
                } else {
                    clean.push_back(isLead(text[i]) || isTrail(text[i]) ? u'\uFFFD' : text[i]);
                }
            }
            out.clear();
            utf8::utf16to8(clean.begin(), clean.end(), std::back_inserter(out));
        }
        return out;
    }

    // A line whose text is empty (the caller's level was disabled when it
    // built the line) prints nothing.
    static void writeToStandardError(const LogRecord& record) {
        if (record.text.empty()) return;
        std::string line = "[" + record.module + "] " + toUtf8(record.text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    // Called under the lock. The sink is called through a plain pointer (no
    // reference count taken for each line): a sink replaced while it runs
    // waits in m_retired until the outermost delivery ends.
    void deliver(const LogRecord& record) FM_REQUIRES(m_lock) {
        const LogSink* sink = m_sink.get();
        ++m_delivering;
        try {
            if (sink) {
                (*sink)(record);
            } else {
                writeToStandardError(record);
            }
        } catch (...) {
            // A failing sink loses its line; the caller is not disturbed.
        }
        if (--m_delivering == 0 && !m_retired.empty()) {
            std::vector<std::shared_ptr<const LogSink>> retired;
            retired.swap(m_retired);
        }
    }

    // Nesting, so that a sink that logs does not deadlock.
    NestingMutex m_lock;
    LogRecord m_record FM_GUARDED_BY(m_lock);
    bool m_recordInUse FM_GUARDED_BY(m_lock) = false;
    std::shared_ptr<const LogSink> m_sink FM_GUARDED_BY(m_lock);
    DisabledLines m_disabledLines FM_GUARDED_BY(m_lock) = DisabledLines::WithText;
    int m_delivering FM_GUARDED_BY(m_lock) = 0;
    std::vector<std::shared_ptr<const LogSink>> m_retired FM_GUARDED_BY(m_lock);
};

Logger& logger() {
    // Never destroyed: lines may be logged until the end of the process.
    static Logger* l = new Logger;
    return *l;
}

}  // namespace

namespace {

// Out of line, so that DoLog's early return is a few instructions with no
// frame to set up.
[[gnu::noinline]] void writeLine(int level, const char* module, const char* file, int line, const char* macro,
                                 const char16_t* text) {
    logger().write(level, module, file, line, macro, text);
}

}  // namespace

void DoLog(int level, const char* module, const char* file, int line, const char* macro, const char16_t* text) {
    // A line of a disabled level that the sink does not take ends here,
    // before any lock.
    if (!fmbase::logLevelEnabled(level) && !handsDisabledLine(g_disabledLines.load(std::memory_order_relaxed), text))
        return;
    writeLine(level, module, file, line, macro, text);
}

bool IsLogLevelEnabled(int level) { return fmbase::logLevelEnabled(level); }

LogSink SetLogSink(LogSink sink, LogSinkLines lines) { return logger().replace(std::move(sink), lines); }

void SetLogLevel(int threshold) { fmbase::g_logThreshold.store(threshold, std::memory_order_relaxed); }

int GetLogLevel() { return fmbase::g_logThreshold.load(std::memory_order_relaxed); }
