/*
 * Turns the text form of a value into a sox::Value tree in one pass, by recursive descent. value()
 * looks at the first character after blanks and hands over to the routine for a record, list,
 * text, number or word; records and lists call value() again for what they contain. The routines
 * share one position, which error messages report counted from 1. parse() accepts nothing but
 * blanks after the value, while parsePrefix() leaves the rest to its caller.
 */
#include "ValueParser.h"

#include <cctype>
#include <stdexcept>

#include "emulator/NumberText.h"

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    sox::Value value() {
        skipBlanks();
        if (atEnd()) fail("a value");
        char c = m_text[m_pos];
        if (c == '{') return record();
        if (c == '[') return list();
        if (c == '"') return sox::Value::ofBytes(quoted());
        if (std::isdigit(static_cast<unsigned char>(c))) return sox::Value::ofNumber(number());
        // Only true, false and null are words; anything else (a closing
        // brace, a comma) is where a value is missing.
        if (!std::isalpha(static_cast<unsigned char>(c))) fail("a value");
        // The whole run of letters, digits and underscores is taken before comparing, so trueish
        // is refused instead of being read as true with ish left over.
        std::string word = identifier();
        if (word == "true") return sox::Value::ofBool(true);
        if (word == "false") return sox::Value::ofBool(false);
        // A null pointer field: an empty record.
        if (word == "null") return sox::Value::record();
        fail("a value");
    }

    void skipBlanks() {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    std::size_t pos() const { return m_pos; }

    std::string identifier() {
        std::size_t start = m_pos;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_')) ++m_pos;
        if (start == m_pos) fail("a name");
        return std::string(m_text.substr(start, m_pos - start));
    }

    [[noreturn]] void fail(const char* expected) const {
        throw std::invalid_argument("at " + std::to_string(m_pos + 1) + ": expected " + expected);
    }

private:
    void expect(char c) {
        skipBlanks();
        if (atEnd() || m_text[m_pos] != c) {
            std::string what = std::string("'") + c + "'";
            throw std::invalid_argument("at " + std::to_string(m_pos + 1) + ": expected " + what);
        }
        ++m_pos;
    }
    // Blanks are consumed even when the answer is false; the callers' next step skips blanks
    // anyway.
    bool accept(char c) {
        skipBlanks();
        if (!atEnd() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Records and lists nest at most this deep, so that a hostile line
    // cannot exhaust the stack of the parser or of what walks the value.
    static constexpr int kMaxDepth = 64;

    // Counts a level for as long as the record or list being read is on the stack, so siblings do
    // not add up: [[1], [2]] reaches depth 2, not 3.
    class Nesting {
    public:
        explicit Nesting(Reader& r) : m_r(r) {
            // When this throws, the destructor does not run and the count stays raised; the
            // exception leaves parse() or parsePrefix(), and the reader goes with it.
            if (++m_r.m_depth > kMaxDepth) m_r.fail("a value nested at most 64 deep");
        }
        ~Nesting() { --m_r.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Reader& m_r;
    };

    sox::Value record() {
        const Nesting nesting(*this);
        expect('{');
        sox::Value v = sox::Value::record();
        if (accept('}')) return v;
        do {
            // Reached after a comma too, so {a=1,} fails with a name expected. identifier() does
            // not skip blanks itself.
            skipBlanks();
            std::string name = identifier();
            expect('=');
            v.add(name, value());
        } while (accept(','));
        expect('}');
        return v;
    }

    sox::Value list() {
        const Nesting nesting(*this);
        expect('[');
        sox::Value v = sox::Value::list();
        if (accept(']')) return v;
        do {
            v.items.push_back(value());
        } while (accept(','));
        expect(']');
        return v;
    }

    uint64_t number() {
        uint64_t v = 0;
        try {
            // readPrefix() gets the rest of the text and yields how far to move. If it throws,
            // m_pos still stands at the number's first digit, and that is the position reported.
            m_pos += NumberText::readPrefix(m_text.substr(m_pos), v);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("at " + std::to_string(m_pos + 1) + ": " + e.what());
        }
        return v;
    }

    std::string quoted() {
        ++m_pos;  // the opening quote
        std::string out;
        while (true) {
            if (atEnd()) fail("a closing quote");
            char c = m_text[m_pos++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (atEnd()) fail("an escape");
            char e = m_text[m_pos++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                // Takes no further digits: \01 is a zero byte followed by the character 1.
                case '0':
                    out.push_back('\0');
                    break;
                case 'x': {
                    int v = 0;
                    for (int i = 0; i < 2; ++i) {
                        if (atEnd() || !std::isxdigit(static_cast<unsigned char>(m_text[m_pos])))
                            fail("two hex digits");
                        char h = m_text[m_pos++];
                        // Setting bit 0x20 lowers a letter, so both cases work: for \x4F, 4 gives
                        // v = 4, then F gives 4 * 16 + 15 = 79, the letter O.
                        v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                    }
                    out.push_back(static_cast<char>(v));
                    break;
                }
                default:
                    fail("one of \\\" \\\\ \\n \\t \\r \\0 \\xNN");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

}  // namespace

sox::Value ValueParser::parse(std::string_view text) {
    Reader r(text);
    sox::Value v = r.value();
    r.skipBlanks();
    if (!r.atEnd()) r.fail("the end of the value");
    return v;
}

sox::Value ValueParser::parsePrefix(std::string_view& text) {
    Reader r(text);
    sox::Value v = r.value();
    r.skipBlanks();
    // Not reached when parsing throws, so the caller's view is then unchanged. On success {a=1} b
    // leaves b.
    text.remove_prefix(r.pos());
    return v;
}
