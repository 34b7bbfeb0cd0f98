// Logging: every line goes to one sink, called under a lock one line at a
// time; by default the sink prints the line to standard error as UTF-8.

#include "fmbase/Log.h"

#include <utf8.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

class Logger {
public:
    void write(const LogRecord& record) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The local reference keeps the sink alive should it replace itself.
        std::shared_ptr<const LogSink> sink = m_sink;
        try {
            if (sink) {
                (*sink)(record);
            } else {
                writeToStandardError(record);
            }
        } catch (...) {
            // A failing sink loses its line; the caller is not disturbed.
        }
    }

    LogSink replace(LogSink sink) {
        auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::shared_ptr<const LogSink> previous = std::exchange(m_sink, std::move(next));
        return previous ? *previous : LogSink();
    }

    void setThreshold(int threshold) { m_threshold.store(threshold, std::memory_order_relaxed); }
    int threshold() const { return m_threshold.load(std::memory_order_relaxed); }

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

    // Recursive, so that a sink that logs does not deadlock.
    std::recursive_mutex m_mutex;
    std::shared_ptr<const LogSink> m_sink;
    std::atomic<int> m_threshold{1};
};

Logger& logger() {
    // Never destroyed: lines may be logged until the end of the process.
    static Logger* l = new Logger;
    return *l;
}

std::string narrow(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

void DoLog(int level, const char* module, const char* file, int line, const char* macro, const char16_t* text) {
    LogRecord record;
    record.level = level;
    record.module = narrow(module);
    record.file = narrow(file);
    record.line = line;
    record.macro = narrow(macro);
    if (text) record.text = text;
    logger().write(record);
}

bool IsLogLevelEnabled(int level) { return level >= 1 && level <= logger().threshold(); }

LogSink SetLogSink(LogSink sink) { return logger().replace(std::move(sink)); }

void SetLogLevel(int threshold) { logger().setThreshold(threshold); }

int GetLogLevel() { return logger().threshold(); }
