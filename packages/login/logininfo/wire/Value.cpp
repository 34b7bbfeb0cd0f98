#include "sox/Value.h"

#include <cstddef>
#include <limits>
#include <string>

namespace sox {

namespace {

thread_local ValueBudget* t_valueBudget = nullptr;

}  // namespace

ValueBudget::ValueBudget(std::size_t limitBytes) : m_limit(limitBytes), m_outer(t_valueBudget) { t_valueBudget = this; }

ValueBudget::~ValueBudget() { t_valueBudget = m_outer; }

ValueBudget* ValueBudget::current() { return t_valueBudget; }

void ValueBudget::charge(std::size_t bytes) {
    ValueBudget* b = t_valueBudget;
    if (!b) return;
    if (bytes > b->m_limit - b->m_charged) throw ValueTooLarge(b->m_limit);
    b->m_charged += bytes;
}

void ValueBudget::chargeSlots(std::size_t count, std::size_t each) {
    ValueBudget* b = t_valueBudget;
    if (!b) return;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    charge(each != 0 && count > most / each ? most : count * each);
}

ValueTooLarge::ValueTooLarge(std::size_t limitBytes)
    : std::runtime_error("the value is larger than " + std::to_string(limitBytes) + " bytes"), m_limit(limitBytes) {}

Value::Value() = default;
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

Value Value::ofNumber(uint64_t v) {
    Value out;
    out.type = Type::Number;
    out.number = v;
    return out;
}

Value Value::ofBool(bool v) {
    Value out;
    out.type = Type::Bool;
    out.flag = v;
    return out;
}

Value Value::ofBytes(std::string v, bool secret) {
    Value out;
    out.type = Type::Bytes;
    out.bytes = std::move(v);
    out.secret = secret;
    return out;
}

Value Value::list() {
    Value out;
    out.type = Type::List;
    return out;
}

Value Value::record() {
    Value out;
    out.type = Type::Record;
    return out;
}

const Value* Value::find(std::string_view name) const {
    // Fields are searched in the order they were added, so the first of two equal names is found.
    for (const auto& [n, v] : fields) {
        if (n == name) return &v;
    }
    return nullptr;
}

Value* Value::find(std::string_view name) {
    for (auto& [n, v] : fields) {
        if (n == name) return &v;
    }
    return nullptr;
}

// A name already present is not replaced: a second field is appended. The returned reference lets
// the caller fill the stored value in place.
Value& Value::add(std::string name, Value v) {
    fields.emplace_back(std::move(name), std::move(v));
    return fields.back().second;
}

// Two values are equal when they have the same type and the same content of
// that type; members that belong to other types are not compared.
bool Value::operator==(const Value& other) const {
    if (type != other.type) return false;
    switch (type) {
        case Type::Number:
            return number == other.number;
        case Type::Bool:
            return flag == other.flag;
        case Type::Bytes:
            // The same bytes with and without the secret flag are unequal.
            return secret == other.secret && bytes == other.bytes;
        case Type::List:
            return items == other.items;
        case Type::Record:
            // Names and order count too: {a=1, b=2} differs from {b=2, a=1}.
            return fields == other.fields;
    }
    return false;
}

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 multi-byte sequence that starts at
// s[i], or 0 when there is none (stray or truncated bytes, overlong forms,
// surrogates, code points above U+10FFFF).
std::size_t utf8SequenceAt(const std::string& s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = at(i);
    const std::size_t left = s.size() - i;
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 could start only overlong forms, so two-byte leads begin at 0xC2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // encode a surrogate, from U+D800 on.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        // F0 90 80 80 is U+10000, the least code point that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last one.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the later bytes are read: E4 B8 at the end of the text has 2 bytes left of
    // 3 and gives 0.
    if (left < len) return 0;
    const unsigned char b1 = at(i + 1);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if (!isContinuation(at(i + k))) return 0;
    }
    return len;
}

// Quotes the text so that its ends stay visible. Printable ASCII and well-formed UTF-8 are copied,
// quotes and backslashes get a backslash, and other bytes become hex escapes: a newline is written
// as \x0a.
void writeBytes(std::string& out, const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t len = c >= 0x80 ? utf8SequenceAt(s, i) : 0; len != 0) {
            out.append(s, i, len);
            i += len;
        } else {
            // Only one byte is consumed, so a well-formed sequence right after a damaged byte is
            // still recognised.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
            ++i;
        }
    }
    out += '"';
}

void write(std::string& out, const Value& v) {
    switch (v.type) {
        case Value::Type::Number:
            out += std::to_string(v.number);
            return;
        case Value::Type::Bool:
            out += v.flag ? "true" : "false";
            return;
        case Value::Type::Bytes:
            // The fixed text gives away neither the bytes nor their length.
            if (v.secret)
                out += "<hidden>";
            else
                writeBytes(out, v.bytes);
            return;
        case Value::Type::List: {
            out += '[';
            bool first = true;
            for (const Value& item : v.items) {
                if (!first) out += ", ";
                first = false;
                write(out, item);
            }
            out += ']';
            return;
        }
        case Value::Type::Record: {
            out += '{';
            bool first = true;
            for (const auto& [name, field] : v.fields) {
                if (!first) out += ", ";
                first = false;
                // Field names are written as they are, without quotes or escapes.
                out += name;
                out += '=';
                write(out, field);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

// A record with id 7 and a true flag named on gives {id=7, on=true}.
std::string toText(const Value& value) {
    std::string out;
    write(out, value);
    return out;
}

}  // namespace sox
