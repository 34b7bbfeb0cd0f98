#pragma once

#include <array>
#include <cstddef>
#include <cstring>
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
// "[login] " + message. The text is assembled only when level 1 is enabled;
// while it is disabled, a line reaches DoLog (with an empty text) only if the
// sink asked for every line (LogSinkLines::Every).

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

    // Hands the line to DoLog; when logging was disabled as the line started,
    // with an empty text and only if the sink takes every line.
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
// A line of the given form while logging is disabled: no line built, and
// DoLog called (with an empty text) only when the sink in place asked for
// every line; no other sink would be handed it. One relaxed load and no call
// otherwise.
inline void logDisabled(int lineNumber) {
    if (fmbase::logEmptyLineWanted()) [[unlikely]]
        DoLog(kLogLevel, kLogModule, kLogFile, lineNumber, kLogMacro, u"");
}

// A message written in the code, as a template argument: log<"text">(...).
// Its line's constant part ("[login] " + message, and the space before a
// value) is built in UTF-16 when the module compiles, so that an enabled
// line copies it as it stands instead of widening the message again. Such a
// message is ASCII (anything else does not compile); a message made at run
// time goes through the overloads that take a std::string_view.
template <std::size_t N>
struct LogLiteral {
    char text[N] = {};
    consteval LogLiteral(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            if (static_cast<unsigned char>(s[i]) >= 0x80) throw "a log message written in the code is ASCII";
            text[i] = s[i];
        }
    }
    static constexpr std::size_t size() { return N - 1; }
};

namespace detail {

// The decimal digits of value written at out; returns the end.
char16_t* writeDecimal(char16_t* out, uint64_t value);

// prefix + message + suffix in UTF-16, terminated.
template <LogLiteral M, std::size_t Suffix>
consteval auto wideLine(std::u16string_view suffix) {
    std::array<char16_t, kLogPrefix.size() + M.size() + Suffix + 1> out{};
    std::size_t n = 0;
    for (char16_t u : kLogPrefix) out[n++] = u;
    for (std::size_t i = 0; i < M.size(); ++i) out[n++] = static_cast<char16_t>(M.text[i]);
    for (char16_t u : suffix) out[n++] = u;
    out[n] = u'\0';
    return out;
}
// "[login] " + message, the whole text of a text-only line.
template <LogLiteral M>
inline constexpr auto kTextLine = wideLine<M, 0>(u"");
// "[login] " + message + " ", the start of a line with values.
template <LogLiteral M>
inline constexpr auto kValueLead = wideLine<M, kLogSpace.size()>(kLogSpace);
template <LogLiteral M>
inline constexpr std::u16string_view kValueLeadText{kValueLead<M>.data(), kValueLead<M>.size() - 1};

// A line's lead, "[login] " + message + " ", appended to a line: a message
// made at run time is widened there; one written in the code comes built.
struct RunTimeLead {
    std::string_view message;
    void appendTo(LInfoLogLine& line) const { line.append(kLogPrefix).append(message).append(kLogSpace); }
};
struct BuiltLead {
    std::u16string_view lead;
    void appendTo(LInfoLogLine& line) const { line.append(lead); }
};

// The lines built while logging is enabled, out of line so that each call
// site is only the check and a call.
void logText(std::string_view message);
template <class Lead, class V>
[[gnu::noinline]] void logOneValue(const Lead& lead, const V& value) {
    LInfoLogLine line(kLogLineOneValue);
    if (line.enabled()) {
        lead.appendTo(line);
        line.append(value);
    }
    line.write();
}
template <class Lead, class A, class B, class C>
[[gnu::noinline]] void logThreeValues(const Lead& lead, const A& a, const B& b, const C& c) {
    LInfoLogLine line(kLogLineThreeValues);
    if (line.enabled()) {
        lead.appendTo(line);
        line.append(a).append(kLogComma).append(b).append(kLogComma).append(c);
    }
    line.write();
}
// A number after a lead written in the code, of known length: the line is
// built in a buffer sized for the longest number, with no check of room on
// the way.
template <std::size_t Lead>
[[gnu::noinline]] void logLeadNumber(const char16_t* lead, uint64_t value) {
    char16_t units[Lead + 21];
    std::memcpy(units, lead, Lead * sizeof(char16_t));
    char16_t* end = writeDecimal(units + Lead, value);
    *end = u'\0';
    DoLog(kLogLevel, kLogModule, kLogFile, kLogLineOneValue, kLogMacro, units);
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
    detail::logOneValue(detail::RunTimeLead{message}, value);
}
// "[login] " + message + " " + a + ", " + b + ", " + c.
template <class A, class B, class C>
void log(std::string_view message, const A& a, const B& b, const C& c) {
    if (!logEnabled()) return logDisabled(kLogLineThreeValues);
    detail::logThreeValues(detail::RunTimeLead{message}, a, b, c);
}

// The same three forms for a message written in the code: log<"text">(...).
template <LogLiteral M>
void log() {
    if (!logEnabled()) return logDisabled(kLogLineText);
    DoLog(kLogLevel, kLogModule, kLogFile, kLogLineText, kLogMacro, detail::kTextLine<M>.data());
}
template <LogLiteral M, class V>
void log(const V& value) {
    if (!logEnabled()) return logDisabled(kLogLineOneValue);
    if constexpr (std::is_same_v<V, uint64_t> || std::is_same_v<V, uint32_t> || std::is_same_v<V, uint16_t> ||
                  std::is_same_v<V, uint8_t>)
        detail::logLeadNumber<detail::kValueLeadText<M>.size()>(detail::kValueLead<M>.data(), value);
    else
        detail::logOneValue(detail::BuiltLead{detail::kValueLeadText<M>}, value);
}
template <LogLiteral M, class A, class B, class C>
void log(const A& a, const B& b, const C& c) {
    if (!logEnabled()) return logDisabled(kLogLineThreeValues);
    detail::logThreeValues(detail::BuiltLead{detail::kValueLeadText<M>}, a, b, c);
}

}  // namespace linfo
