#include "LInfoLog.h"

#include <cstring>

#include "fmbase/Log.h"
#include "protocomm/ProtoA2U.h"

LInfoLogLine::LInfoLogLine(int lineNumber)
    : m_lineNumber(lineNumber), m_enabled(fmbase::logLevelEnabled(linfo::kLogLevel)), m_data(m_stack) {
    // Lets write hand over a valid empty text when nothing was appended.
    m_stack[0] = u'\0';
}

LInfoLogLine::~LInfoLogLine() = default;

char16_t* LInfoLogLine::room(std::size_t n) {
    if (m_length + n + 1 > m_capacity) {
        std::size_t capacity = 1024;
        while (capacity < m_length + n + 1) capacity *= 2;
        auto heap = std::make_unique<char16_t[]>(capacity);
        std::memcpy(heap.get(), m_data, m_length * sizeof(char16_t));
        m_heap = std::move(heap);
        m_data = m_heap.get();
        m_capacity = capacity;
    }
    return m_data + m_length;
}

void LInfoLogLine::commit(std::size_t n) {
    m_length += n;
    m_data[m_length] = u'\0';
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
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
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
    // The digits from the last one back, then copied in order.
    char16_t digits[20];
    char16_t* first = digits + 20;
    do {
        *--first = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    appendUnits(first, static_cast<std::size_t>(digits + 20 - first));
    return *this;
}

void LInfoLogLine::write() {
    DoLog(linfo::kLogLevel, linfo::kLogModule, linfo::kLogFile, m_lineNumber, linfo::kLogMacro,
          m_enabled ? m_data : u"");
}

namespace linfo {

void detail::logText(std::string_view message) {
    LInfoLogLine line(kLogLineText);
    if (line.enabled()) line.append("[login] ").append(message);
    line.write();
}

}  // namespace linfo
