/*
 * Builds log lines in UTF-16 and hands them to DoLog. The append overloads end in room and commit,
 * which keep the text terminated after every piece, so write can pass the buffer on at any time.
 * Text starts in the stack buffer and moves to the heap through grow.
 */
#include "frame/LInfoLog.h"

#include <charconv>
#include <cstring>

#include "fmbase/Log.h"
#include "protocomm/ProtoA2U.h"

// The level is read once, so a line stays enabled or disabled as a whole even if the setting
// changes meanwhile.
LInfoLogLine::LInfoLogLine(int lineNumber)
    : m_lineNumber(lineNumber), m_enabled(fmbase::logLevelEnabled(linfo::kLogLevel)), m_data(m_stack) {
    m_stack[0] = u'\0';
}

LInfoLogLine::~LInfoLogLine() = default;

char16_t* LInfoLogLine::grow(std::size_t n) {
    // With 511 units in the line and 600 to add, 1112 are needed, so 1024 is doubled to 2048.
    std::size_t capacity = 1024;
    while (capacity < m_length + n + 1) capacity *= 2;
    auto heap = std::make_unique<char16_t[]>(capacity);
    // Must precede the move below, since m_data may point into the block that m_heap releases. The
    // terminator is not copied; commit writes a new one.
    std::memcpy(heap.get(), m_data, m_length * sizeof(char16_t));
    m_heap = std::move(heap);
    m_data = m_heap.get();
    m_capacity = capacity;
    return m_data + m_length;
}

void LInfoLogLine::appendUnits(const char16_t* units, std::size_t n) {
    if (!m_enabled || n == 0) return;
    std::memcpy(room(n), units, n * sizeof(char16_t));
    commit(n);
}

LInfoLogLine& LInfoLogLine::append(std::u16string_view text) {
    appendUnits(text.data(), text.size());
    return *this;
}

LInfoLogLine& LInfoLogLine::append(std::string_view text) {
    if (!m_enabled || text.empty()) return *this;
    // Every byte looked at, without an early way out, so that the check (and
    // the widening below) run many bytes a step.
    unsigned char high = 0;
    for (char c : text) high = static_cast<unsigned char>(high | static_cast<unsigned char>(c));
    // The OR keeps the top bit of any byte that has it, so a result below 0x80 means pure ASCII,
    // one unit per byte. The bytes C3 A9 give EB and take the conversion instead.
    if (high < 0x80) {
        // Widened straight into the line.
        char16_t* out = room(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char16_t>(text[i]);
        commit(text.size());
    } else {
        std::u16string wide = ProtoA2U::net2app(text);
        appendUnits(wide.data(), wide.size());
    }
    return *this;
}

LInfoLogLine& LInfoLogLine::append(uint64_t value) {
    if (!m_enabled) return *this;
    // Fits the largest value, 18446744073709551615, which has 20 digits.
    char16_t digits[20];
    appendUnits(digits, static_cast<std::size_t>(linfo::detail::writeDecimal(digits, value) - digits));
    return *this;
}

void LInfoLogLine::write() {
    if (!m_enabled) return linfo::logDisabled(m_lineNumber);
    DoLog(linfo::kLogLevel, linfo::kLogModule, linfo::kLogFile, m_lineNumber, linfo::kLogMacro, m_data);
}

namespace linfo {

// The caller provides room for up to 20 units and adds any terminator itself: 42 writes two units
// and returns out + 2.
char16_t* detail::writeDecimal(char16_t* out, uint64_t value) {
    // Two digits a step (std::to_chars), then widened.
    char digits[20];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto n = static_cast<std::size_t>(end - digits);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(digits[i]);
    return out + n;
}

void detail::logText(std::string_view message) {
    LInfoLogLine line(kLogLineText);
    if (line.enabled()) line.append(linfo::kLogPrefix).append(message);
    line.write();
}

}  // namespace linfo
