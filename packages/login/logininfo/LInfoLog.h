#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "fmbase/Log.h"

// Every log line of the module goes to the base library's DoLog with level 1,
// module "ProtocolLInfo", this file's name as the source, a line number that
// tells the form of the line (10: text only, 26: text and one value, 60:
// text and three values), the macro name "LINFO_LOG", and the text
// "[login] " + message. The text is assembled only when level 1 is enabled.

namespace linfo {

inline constexpr int kLogLevel = 1;
inline constexpr const char* kLogModule = "ProtocolLInfo";
inline constexpr const char* kLogFile = "packages\\login\\logininfo\\LInfoLog";
inline constexpr const char* kLogMacro = "LINFO_LOG";
inline constexpr int kLogLineText = 10;
inline constexpr int kLogLineOneValue = 26;
inline constexpr int kLogLineThreeValues = 60;
// The constant pieces of a line, already in the line's UTF-16.
inline constexpr std::u16string_view kLogPrefix = u"[login] ";
inline constexpr std::u16string_view kLogSpace = u" ";
inline constexpr std::u16string_view kLogComma = u", ";

}  // namespace linfo

// One log line under construction. It starts with room for 511 UTF-16 units
// on the stack and moves to the heap (the smallest power of two of at least
// 1024 units that holds the line and its terminator) when a piece does not
// fit.
class LInfoLogLine {
public:
    explicit LInfoLogLine(int lineNumber);
    LInfoLogLine(const LInfoLogLine&) = delete;
    LInfoLogLine& operator=(const LInfoLogLine&) = delete;
    ~LInfoLogLine();

    // Narrow text is taken as UTF-8 and widened.
    LInfoLogLine& append(std::string_view text);
    LInfoLogLine& append(std::u16string_view text);
    LInfoLogLine& append(const char* text) { return append(std::string_view(text)); }
    LInfoLogLine& append(const std::string& text) { return append(std::string_view(text)); }
    LInfoLogLine& append(const std::u16string& text) { return append(std::u16string_view(text)); }
    // Numbers in decimal: unsigned values as they are, a byte from 0 to 255.
    LInfoLogLine& append(uint64_t value);
    LInfoLogLine& append(uint32_t value) { return append(static_cast<uint64_t>(value)); }
    LInfoLogLine& append(uint16_t value) { return append(static_cast<uint64_t>(value)); }
    LInfoLogLine& append(uint8_t value) { return append(static_cast<uint64_t>(value)); }

    // Hands the line to DoLog (with an empty text when logging was disabled
    // when the line started).
    void write();

    bool enabled() const { return m_enabled; }
    std::u16string_view text() const { return std::u16string_view(m_data, m_length); }
    std::size_t capacity() const { return m_capacity; }

private:
    static constexpr std::size_t kStackUnits = 512;  // 511 units and the terminator

    void appendUnits(const char16_t* units, std::size_t n);
    // Room for n more units after the line (moving it to the heap as above),
    // and the n units written there taken in, terminated.
    char16_t* room(std::size_t n) { return m_length + n + 1 > m_capacity ? grow(n) : m_data + m_length; }
    char16_t* grow(std::size_t n);
    void commit(std::size_t n) {
        m_length += n;
        m_data[m_length] = u'\0';
    }

    int m_lineNumber;
    bool m_enabled;
    char16_t m_stack[kStackUnits];
    std::unique_ptr<char16_t[]> m_heap;
    char16_t* m_data;
    std::size_t m_length = 0;
    std::size_t m_capacity = kStackUnits;
};

namespace linfo {

// Whether level 1 is enabled now.
inline bool logEnabled() { return fmbase::logLevelEnabled(kLogLevel); }
// A line of the given form while logging is disabled: DoLog with an empty
// text, and no line built.
inline void logDisabled(int lineNumber) { DoLog(kLogLevel, kLogModule, kLogFile, lineNumber, kLogMacro, u""); }

namespace detail {

// The lines built while logging is enabled, out of line so that each call
// site is only the check and a call.
void logText(std::string_view message);
template <class V>
[[gnu::noinline]] void logOneValue(std::string_view message, const V& value) {
    LInfoLogLine line(kLogLineOneValue);
    if (line.enabled()) line.append(kLogPrefix).append(message).append(kLogSpace).append(value);
    line.write();
}
template <class A, class B, class C>
[[gnu::noinline]] void logThreeValues(std::string_view message, const A& a, const B& b, const C& c) {
    LInfoLogLine line(kLogLineThreeValues);
    if (line.enabled()) {
        line.append(kLogPrefix)
            .append(message)
            .append(kLogSpace)
            .append(a)
            .append(kLogComma)
            .append(b)
            .append(kLogComma)
            .append(c);
    }
    line.write();
}

}  // namespace detail

// "[login] " + message.
inline void log(std::string_view message) {
    if (!logEnabled()) return logDisabled(kLogLineText);
    detail::logText(message);
}
// "[login] " + message + " " + value.
template <class V>
void log(std::string_view message, const V& value) {
    if (!logEnabled()) return logDisabled(kLogLineOneValue);
    detail::logOneValue(message, value);
}
// "[login] " + message + " " + a + ", " + b + ", " + c.
template <class A, class B, class C>
void log(std::string_view message, const A& a, const B& b, const C& c) {
    if (!logEnabled()) return logDisabled(kLogLineThreeValues);
    detail::logThreeValues(message, a, b, c);
}

}  // namespace linfo
