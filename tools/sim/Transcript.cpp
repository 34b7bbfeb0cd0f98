#include "Transcript.h"

#include <algorithm>
#include <cstdio>

#include "HexText.h"

namespace {

// Columns a UTF-8 text takes on a terminal: one per character, two for the
// wide characters of East Asian scripts.
std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12 |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            n = 2;
        }
        bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                    (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += n;
    }
    return width;
}

}  // namespace

std::string Transcript::clock(uint64_t ms) {
    char buf[40];
    uint64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, rest = ms % 1000;
    if (h > 0) {
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(m), static_cast<unsigned long long>(s),
                      static_cast<unsigned long long>(rest));
    } else {
        std::snprintf(buf, sizeof buf, "%02llu:%02llu.%03llu", static_cast<unsigned long long>(m),
                      static_cast<unsigned long long>(s), static_cast<unsigned long long>(rest));
    }
    return buf;
}

bool Transcript::hasSecret(const sox::Value& value) {
    if (value.secret) return true;
    for (const auto& item : value.items) {
        if (hasSecret(item)) return true;
    }
    for (const auto& [name, field] : value.fields) {
        if (hasSecret(field)) return true;
    }
    return false;
}

void Transcript::line(const std::string& tag, const std::string& text) {
    if (m_clock) m_now = m_clock();
    m_out << clock(m_now) << "  " << tag << " " << text << "\n";
}

void Transcript::step(const std::string& text) {
    if (m_options.steps) line("==", text);
}

void Transcript::request(uint32_t uri, const std::string& service, const std::string& name,
                         const sox::Value& fields, const std::string& body, bool raw) {
    std::string text = "request " + std::to_string(uri) + " to " + service;
    if (raw) {
        text += " (packed bytes, " + std::to_string(body.size()) + " bytes)";
    } else {
        text += " " + name + " " + sox::toText(fields);
    }
    line("->", text);
    if (m_options.hex) {
        if (hasSecret(fields)) {
            m_out << "              hex not shown: the message carries the credential\n";
        } else {
            m_out << "              hex " << (body.empty() ? "(empty)" : HexText::encode(body)) << "\n";
        }
    }
}

void Transcript::packet(uint32_t uri, uint32_t code, const std::string& name, const sox::Value* fields,
                        const std::string& body) {
    std::string text = "packet " + std::to_string(uri) + " code " + std::to_string(code);
    if (fields) text += " " + name + " " + sox::toText(*fields);
    line("<-", text);
    if (m_options.hex) m_out << "              hex " << (body.empty() ? "(empty)" : HexText::encode(body)) << "\n";
}

void Transcript::event(uint32_t id, const std::string& name, const sox::Value& fields) {
    line("<=", "event " + std::to_string(id) + " " + name + " " + sox::toText(fields));
}

void Transcript::tableChange(const std::string& table, const std::string& what) { line("~~", table + ": " + what); }

void Transcript::log(const std::string& text) {
    if (m_options.log) line("..", text);
}

void Transcript::note(const std::string& text) { line("  ", text); }

void Transcript::error(const std::string& text) { line("!!", text); }

void Transcript::failure(const std::string& where, const std::string& text) {
    line("FAILED", where + ": " + text);
}

void Transcript::inputError(const std::string& where, const std::string& text) { line("ERROR", where + ": " + text); }

void Transcript::table(const std::string& title, const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows, const char* unit) {
    std::vector<std::size_t> width(header.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < width.size(); ++i) width[i] = std::max(width[i], displayWidth(row[i]));
    };
    measure(header);
    for (const auto& row : rows) measure(row);
    auto print = [&](const std::vector<std::string>& row) {
        std::string out = "  ";
        for (std::size_t i = 0; i < width.size(); ++i) {
            std::string cell = i < row.size() ? row[i] : "";
            out += cell + std::string(width[i] - displayWidth(cell), ' ');
            if (i + 1 < width.size()) out += " | ";
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        m_out << out << "\n";
    };
    m_out << title << " (" << rows.size() << " " << unit << (rows.size() == 1 ? ")" : "s)") << "\n";
    print(header);
    std::string rule = "  ";
    for (std::size_t i = 0; i < width.size(); ++i) {
        rule += std::string(width[i], '-');
        if (i + 1 < width.size()) rule += "-+-";
    }
    m_out << rule << "\n";
    for (const auto& row : rows) print(row);
}
