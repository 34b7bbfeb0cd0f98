#include "LInfoLog.h"

#include <cstring>

#include "fmbase/Log.h"
#include "protocomm/ProtoA2U.h"

LInfoLogLine::LInfoLogLine(int lineNumber)
    : m_lineNumber(lineNumber), m_enabled(fmbase::logLevelEnabled(linfo::kLogLevel)), m_data(m_stack) {
    m_stack[0] = u'\0';
}

LInfoLogLine::~LInfoLogLine() = default;

void LInfoLogLine::appendUnits(const char16_t* units, std::size_t n) {
    if (!m_enabled || n == 0) return;
    if (m_length + n + 1 > m_capacity) {
        std::size_t capacity = 1024;
        while (capacity < m_length + n + 1) capacity *= 2;
        auto heap = std::make_unique<char16_t[]>(capacity);
        std::memcpy(heap.get(), m_data, m_length * sizeof(char16_t));
        m_heap = std::move(heap);
        m_data = m_heap.get();
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_length, units, n * sizeof(char16_t));
    m_length += n;
    m_data[m_length] = u'\0';
}

LInfoLogLine& LInfoLogLine::append(std::u16string_view text) {
    appendUnits(text.data(), text.size());
    return *this;
}

LInfoLogLine& LInfoLogLine::append(std::string_view text) {
    if (!m_enabled) return *this;
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        char16_t chunk[64];
        while (!text.empty()) {
            std::size_t n = text.size() < 64 ? text.size() : 64;
            for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<char16_t>(text[i]);
            appendUnits(chunk, n);
            text.remove_prefix(n);
        }
    } else {
        std::u16string wide = ProtoA2U::net2app(text);
        appendUnits(wide.data(), wide.size());
    }
    return *this;
}

LInfoLogLine& LInfoLogLine::append(uint64_t value) {
    if (!m_enabled) return *this;
    char16_t digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    char16_t out[20];
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    appendUnits(out, n);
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
