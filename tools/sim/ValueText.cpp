/*
 * Writes a value tree as text for a reader, on one line or folded to a number of columns. fold()
 * tries the value on one line first and breaks a list or record into its parts when that is too
 * wide, then does the same with the parts. fold() and flat() go through Layout, where width 0
 * means wide. flatWithin() has a walk of its own, appendWithin(), which gives up at a byte budget,
 * so a change to the flat form has to be made in both walks.
 */
#include "ValueText.h"

namespace {

using Type = sox::Value::Type;

bool composite(const sox::Value& v) { return v.type == Type::List || v.type == Type::Record; }

// The length of the longest start of `text` of at most `max` bytes that ends
// on a character boundary.
std::size_t utf8Prefix(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text.size();
    // text[n] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. With max 24 and a three-byte character at bytes 23 to 25, n goes back to 23.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    return n;
}

// A long text as the transcript shows it: its length and its start.
std::string shortText(const std::string& bytes) {
    std::string start = sox::toText(sox::Value::ofBytes(bytes.substr(0, utf8Prefix(bytes, 24))));
    start.insert(start.size() - 1, "…");
    return "<" + ValueText::grouped(bytes.size()) + " bytes: " + start + ">";
}

// A secret is never shortened, since shortText() would print its length and first bytes; it is
// left to sox::toText().
bool shortened(const sox::Value& v, bool wide) { return !wide && !v.secret && v.bytes.size() > ValueText::kLongText; }

// Appends the flat text of `v` to `out`; false as soon as `out` would grow
// past `budget` bytes.
bool appendWithin(std::string& out, const sox::Value& v, bool wide, std::size_t budget) {
    // flatWithin() starts with an empty text and each append goes through here, so out.size()
    // stays at most budget and the subtraction cannot wrap around.
    auto add = [&](const std::string& piece) {
        if (piece.size() > budget - out.size()) return false;
        out += piece;
        return true;
    };
    switch (v.type) {
        case Type::Bytes:
            if (shortened(v, wide)) return add(shortText(v.bytes));
            // Every byte of a text takes at least one byte of its text
            // form, and at most four: look before writing it out.
            if (!v.secret && v.bytes.size() + 2 > budget - out.size()) return false;
            return add(sox::toText(v));
        case Type::List:
            if (!add("[")) return false;
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if ((i && !add(", ")) || !appendWithin(out, v.items[i], wide, budget)) return false;
            }
            return add("]");
        case Type::Record:
            if (!add("{")) return false;
            for (std::size_t i = 0; i < v.fields.size(); ++i) {
                if ((i && !add(", ")) || !add(v.fields[i].first + "=") ||
                    !appendWithin(out, v.fields[i].second, wide, budget))
                    return false;
            }
            return add("}");
        default:
            return add(sox::toText(v));
    }
}

class Layout {
public:
    Layout(std::size_t width, const ValueText::Reference& reference) : m_width(width), m_reference(reference) {}

    std::string flat(const sox::Value& v, bool top) const {
        // The outermost value is written out even if a reference exists for it; only lists and
        // records inside it are replaced.
        if (!top && composite(v) && m_reference) {
            if (std::optional<std::string> r = m_reference(v)) return *r;
        }
        switch (v.type) {
            case Type::Bytes:
                if (shortened(v, m_width == 0)) return shortText(v.bytes);
                return sox::toText(v);
            case Type::List: {
                std::string out = "[";
                for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + flat(v.items[i], false);
                return out + "]";
            }
            case Type::Record: {
                std::string out = "{";
                for (std::size_t i = 0; i < v.fields.size(); ++i) {
                    out += (i ? ", " : "") + v.fields[i].first + "=" + flat(v.fields[i].second, false);
                }
                return out + "}";
            }
            default:
                return sox::toText(v);
        }
    }

    bool fits(const std::string& line) const { return m_width == 0 || ValueText::displayWidth(line) <= m_width; }

    // Appends the lines of v to out, at least one. lead is what stands before the value on its
    // first line, trail what must follow its end (the comma of an enclosing list or record), and
    // indent the column of a closing bracket that gets its own line.
    void layout(const std::string& lead, const sox::Value& v, std::size_t indent, const std::string& trail, bool top,
                std::vector<std::string>& out) const {
        std::string one = flat(v, top);
        // A scalar cannot be broken and goes out even when too wide. So does a reference starting
        // with <: the flat form of a list starts with [ and that of a record with {, so a < here
        // comes from m_reference.
        if (fits(lead + one + trail) || !composite(v) || one.rfind("<", 0) == 0) {
            out.push_back(lead + one + trail);
            return;
        }
        const std::string pad(indent + 2, ' ');
        if (v.type == Type::List) {
            out.push_back(lead + "[");
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                layout(pad, v.items[i], indent + 2, i + 1 < v.items.size() ? "," : "", false, out);
            }
            out.push_back(std::string(indent, ' ') + "]" + trail);
            return;
        }
        // A record fills its lines with its fields; a field whose value
        // does not fit on a line of its own is folded in turn.
        std::string line = lead + "{";
        bool fresh = true;  // nothing after the lead or the indent yet
        for (std::size_t i = 0; i < v.fields.size(); ++i) {
            const auto& [name, field] = v.fields[i];
            const std::string comma = i + 1 < v.fields.size() ? "," : "";
            const std::string piece = name + "=" + flat(field, false) + comma;
            const std::string sep = fresh ? "" : " ";
            // The last field also needs room for the closing brace and trail. With width 12,
            // {aa=1, bb=2, c=3} puts aa and bb on the first line, exactly 12 columns, and c=3} on
            // the next, after two blanks.
            if (fits(line + sep + piece + (comma.empty() ? "}" + trail : ""))) {
                line += sep + piece;
                fresh = false;
                continue;
            }
            if (composite(field) && !fits(pad + piece)) {
                // Folded where it stands when nothing is on the line yet.
                if (!fresh) out.push_back(line);
                std::vector<std::string> sub;
                layout(fresh ? line + name + "=" : pad + name + "=", field, indent + 2, comma, false, sub);
                out.insert(out.end(), sub.begin(), sub.end() - 1);
                // The last line of the folded field stays open, so that the next field can follow
                // its closing bracket. layout() gives at least one line, so back() exists.
                line = sub.back();
                fresh = false;
                continue;
            }
            // Happens when a sole field fits but the closing brace and trail after it do not;
            // these then get their own line below.
            if (fresh && fits(line + piece)) {
                line += piece;
            } else {
                out.push_back(line);
                line = pad + piece;
            }
            fresh = false;
        }
        if (fits(line + "}" + trail)) {
            out.push_back(line + "}" + trail);
        } else {
            out.push_back(line);
            out.push_back(std::string(indent, ' ') + "}" + trail);
        }
    }

private:
    std::size_t m_width;
    const ValueText::Reference& m_reference;
};

}  // namespace

std::vector<std::string> ValueText::fold(const std::string& lead, const sox::Value& value, std::size_t width,
                                         std::size_t indent, const Reference& reference) {
    std::vector<std::string> out;
    Layout(width, reference).layout(lead, value, indent, "", true, out);
    return out;
}

std::string ValueText::flat(const sox::Value& value, bool wide, const Reference& reference) {
    // Layout::flat() compares the width with 0 and nothing else, so 1 merely means not wide;
    // nothing is folded to one column.
    return Layout(wide ? 0 : 1, reference).flat(value, true);
}

std::optional<std::string> ValueText::flatWithin(const sox::Value& value, bool wide, std::size_t budget) {
    std::string out;
    if (!appendWithin(out, value, wide, budget)) return std::nullopt;
    return out;
}

std::string ValueText::cut(const std::string& text, std::size_t width) {
    if (displayWidth(text) <= width) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0u) == 0x80u) ++n;
        // The extra column is for the dots: at width 5, abcdefg becomes abcd…, since abcde would
        // need 6.
        if (displayWidth(out + text.substr(i, n)) + 1 > width) break;
        out += text.substr(i, n);
        i += n;
    }
    return out + "…";
}

std::size_t ValueText::displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12 |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            // cp keeps the lead byte's value: two-byte characters end at 0x7FF, below the first
            // wide range, so the exact code does not matter.
            n = 2;
        }
        bool wide =
            (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
            (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
            (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += n;
    }
    return width;
}

std::string ValueText::grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: for 4096 a comma goes before the 0, with three left,
        // and i > 0 keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
