/*
 * Turns request text into a JSON tree, JSON into the module's value trees and back, and keeps a
 * running count of how long an answer grows. Text enters through parse(), where the lexer's events
 * pass through Reader into nlohmann's DOM builder, and fromJson() then walks the result. On the
 * way out toJson() charges the thread's innermost AnswerBudget before it makes each value, so an
 * answer past the limit ends in a JsonError in mid-build. That budget is a thread-local pointer
 * set by a constructor and put back by a destructor, so budgets must be scoped objects that die in
 * reverse order on the thread that made them.
 */
#include "JsonValueCodec.h"

#include <utf8.h>

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include "JsonError.h"
#include "JsonWipedInput.h"

namespace linfojson {

namespace {

// 9007199254740991: up to here a double tells each whole number from its neighbours, so readers
// that keep numbers as doubles lose nothing. number() and wholeNumber() both rely on this bound.
constexpr uint64_t kMaxExactNumber = (uint64_t{1} << 53) - 1;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The innermost budget of this thread, null when none is in force. It points at an object it does
// not own.
thread_local AnswerBudget* t_budget = nullptr;

// The DOM builder, followed: containers counted as they open, so that the
// read stops at the first one too deep, before anything of that depth is
// built; and whether the top object's "@extra" has been read whole, so that
// a request refused later in its text still gets its error with it.
class Reader {
public:
    // The false turns off the DOM builder's exceptions; faults are recorded in this object's
    // members and end the read through a false return.
    explicit Reader(Json& root) : m_root(root), m_dom(root, false) {}

    bool null() { return scalar(m_dom.null()); }
    bool boolean(bool v) { return scalar(m_dom.boolean(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(m_dom.number_integer(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(m_dom.number_unsigned(v)); }
    // (The parser's other formats, which this one never uses, hand the
    // number's text as a std::string.)
    template <class Text>
    bool number_float(Json::number_float_t v, const Text&) {
        // The DOM builder ignores the number's text, so an empty string will do.
        return scalar(m_dom.number_float(v, JsonString()));
    }
    bool string(JsonString& v) { return scalar(m_dom.string(v)); }
    bool binary(Json::binary_t& v) { return scalar(m_dom.binary(v)); }
    // The depth test comes first and short-circuits: a container that is too deep never reaches
    // the DOM builder.
    bool start_object(std::size_t n) { return open() && m_dom.start_object(n); }
    bool start_array(std::size_t n) { return open() && m_dom.start_array(n); }
    bool end_object() { return close(m_dom.end_object()); }
    bool end_array() { return close(m_dom.end_array()); }
    // At depth 1 the key belongs to the top object. A second "@extra" clears the flag again, since
    // the builder overwrites the first value and a half-read second one must not pass as whole.
    bool key(JsonString& k) {
        if (m_depth == 1) {
            m_inExtra = k == "@extra";
            if (m_inExtra) m_extraWhole = false;
        }
        return m_dom.key(k);
    }
    // Keeps the place and kind of the fault and drops the token text and the exception's message,
    // which may quote the credential. Returning false ends the parse.
    template <class Exception>
    bool parse_error(std::size_t byte, const std::string&, const Exception& e) {
        m_failed = true;
        m_byte = byte;
        m_id = e.id;
        m_outOfRange = std::is_same_v<Exception, nlohmann::detail::out_of_range>;
        return false;
    }

    bool tooDeep() const { return m_tooDeep; }
    bool failed() const { return m_failed; }
    std::size_t byte() const { return m_byte; }
    int id() const { return m_id; }
    bool outOfRange() const { return m_outOfRange; }
    // The top object's "@extra", when it was read whole; else null.
    Json extra() const {
        // The root may be half built when this runs after a fault, so m_extraWhole decides and not
        // the mere presence of the key.
        if (!m_extraWhole || !m_root.is_object()) return Json();
        auto it = m_root.find("@extra");
        return it == m_root.end() ? Json() : *it;
    }

private:
    // Called when a value is complete. Values nested inside "@extra" end at depth 2 or more and do
    // not count; a container's own end does, because close() lowers the depth first.
    bool scalar(bool ok) {
        if (m_depth == 1 && m_inExtra) m_extraWhole = true;
        return ok;
    }
    // Depth 64 passes and the 65th open container is refused. The depth is not lowered again then,
    // as the read ends there.
    bool open() {
        if (++m_depth > kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }
    bool close(bool ok) {
        --m_depth;
        return scalar(ok);
    }

    Json& m_root;
    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    // Containers open now; 1 means directly inside the top one.
    int m_depth = 0;
    bool m_inExtra = false;
    bool m_extraWhole = false;
    bool m_tooDeep = false;
    bool m_failed = false;
    bool m_outOfRange = false;
    std::size_t m_byte = 0;
    int m_id = 0;
};

// Decimal digits of n: 0 gives 1, 1234 gives 4.
std::size_t digits(uint64_t n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

void charge(std::size_t bytes) {
    if (t_budget) t_budget->charge(bytes);
}

}  // namespace

// Saves the budget in force and takes its place. Charges go to the inner one alone and are not
// passed on to the outer.
AnswerBudget::AnswerBudget(std::size_t limit) : m_limit(limit), m_outer(t_budget) { t_budget = this; }

AnswerBudget::~AnswerBudget() { t_budget = m_outer; }

AnswerBudget* AnswerBudget::current() { return t_budget; }

// Each charge is cut to limit + 1, enough to pass the limit yet too small to wrap the sum. With a
// limit of 100 and 60 charged, a huge charge adds 101, and 161 throws. The sum is not rolled back
// on a throw.
void AnswerBudget::charge(std::size_t bytes) {
    m_charged += std::min(bytes, m_limit + 1);
    if (m_charged > m_limit) throw JsonError(tooLong(m_limit));
}

// Takes the finished length by itself, apart from what was charged: the charges leave out string
// escapes and so can fall short of it.
void AnswerBudget::check(std::size_t textBytes) const {
    if (textBytes > m_limit) throw JsonError(tooLong(m_limit));
}

std::string AnswerBudget::tooLong(std::size_t limit) {
    return "the answer is longer than " + std::to_string(limit) + " bytes";
}

// A limit of 10 bytes gives 6 slots. The division tests for overflow before the product is formed,
// and a product too large becomes the greatest size_t.
std::size_t AnswerBudget::valueTreeBytes(std::size_t answerLimit) {
    const std::size_t slots = answerLimit / 2 + 1;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    return slots > most / sizeof(sox::Value) ? most : slots * sizeof(sox::Value);
}

Json JsonValueCodec::parse(std::string_view text, Json* extra) {
    if (text.size() > kMaxRequestBytes) {
        throw JsonError("the object is longer than " + std::to_string(kMaxRequestBytes) + " bytes");
    }
    Json root;
    // The reader fills root as it goes. The parse below is strict (its last argument), so text
    // left over after the first value is a fault too.
    Reader reader(root);
    // Read as WipedBytes: the lexer's copy of each token is wiped too.
    const bool ok =
        nlohmann::detail::parser<Json, WipedInput>(WipedInput(text), nullptr, false, false).sax_parse(&reader, true);
    if (ok && !reader.failed() && !reader.tooDeep()) return root;
    // Must come before the throws below, which are the way out for each kind of fault.
    if (extra) *extra = reader.extra();
    // Stopping on depth raises no parse_error, so there is no byte position to report here.
    if (reader.tooDeep()) throw JsonError("the object nests deeper than " + std::to_string(kMaxDepth) + " levels");
    // The parser's own message quotes the text it read last: only the
    // place is given, since the text may hold the credential.
    if (reader.outOfRange()) {
        throw JsonError("malformed JSON at byte " + std::to_string(reader.byte()) +
                        " (a number out of a double's range)");
    }
    // Id 101 is nlohmann's syntax error. The lexer counts the end of input as one more character
    // read, so the 5-byte text {"a": fails at byte 6, past its size, which marks it as cut short.
    throw JsonError("malformed JSON at byte " + std::to_string(reader.byte()) +
                    (reader.id() == 101 && reader.byte() > text.size() ? " (the text ends too soon)" : ""));
}

// Compact, with UTF-8 left unescaped. Invalid UTF-8 is replaced by U+FFFD; the default handler
// would throw.
std::string JsonValueCodec::dump(const Json& j) {
    JsonString s = j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return std::string(s.data(), s.size());
}

// 9007199254740991 goes out as a number, 9007199254740992 as the string "9007199254740992".
Json JsonValueCodec::number(uint64_t n) {
    if (n > kMaxExactNumber) return Json(JsonString(std::to_string(n).c_str()));
    return Json(n);
}

Json JsonValueCodec::bytes(std::string_view b) {
    Json j = Json::object();
    std::string encoded = base64Encode(b);
    j["@base64"] = JsonString(encoded.data(), encoded.size());
    return j;
}

Json JsonValueCodec::toJson(const sox::Value& v) {
    switch (v.type) {
        case sox::Value::Type::Number:
            // The 2 is for the quotes around a number sent as a string.
            charge(digits(v.number) + (v.number > kMaxExactNumber ? 2 : 0));
            return number(v.number);
        case sox::Value::Type::Bool:
            charge(v.flag ? 4 : 5);
            return Json(v.flag);
        case sox::Value::Type::Bytes:
            // Tested before the bytes are looked at, so neither their text nor their length shows
            // in the answer.
            if (v.secret) {
                charge(4);
                return Json(nullptr);
            }
            if (validUtf8(v.bytes)) {
                // Two quotes and the raw bytes; escapes are not counted.
                charge(v.bytes.size() + 2);
                return Json(JsonString(v.bytes.data(), v.bytes.size()));
            }
            // Base64 takes 4 characters for every 3 bytes begun, and {"@base64":""} itself takes
            // 14: 5 bytes cost 8 + 14 = 22.
            charge((v.bytes.size() + 2) / 3 * 4 + 14);
            return bytes(v.bytes);
        case sox::Value::Type::List: {
            // Brackets and commas only, 4 for three items; each item charges itself in the
            // recursive call.
            charge(2 + (v.items.empty() ? 0 : v.items.size() - 1));
            Json a = Json::array();
            for (const sox::Value& item : v.items) a.push_back(toJson(item));
            return a;
        }
        case sox::Value::Type::Record: {
            charge(2 + (v.fields.empty() ? 0 : v.fields.size() - 1));
            Json o = Json::object();
            for (const auto& [name, field] : v.fields) {
                // The 3 is two quotes and a colon.
                charge(name.size() + 3);
                o[JsonString(name.data(), name.size())] = toJson(field);
            }
            return o;
        }
    }
    return Json(nullptr);
}

std::size_t JsonValueCodec::leastTextBytes(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return 4;
        case Json::value_t::boolean:
            return j.get<bool>() ? 4 : 5;
        case Json::value_t::number_unsigned:
            return digits(j.get<uint64_t>());
        // Negating n + 1 and adding 1 back as unsigned avoids overflow at the least int64: -5
        // gives 4, then 5, so 2 bytes with the sign.
        case Json::value_t::number_integer: {
            const int64_t n = j.get<int64_t>();
            return n < 0 ? 1 + digits(static_cast<uint64_t>(-(n + 1)) + 1) : digits(static_cast<uint64_t>(n));
        }
        // A lower bound, without formatting the number.
        case Json::value_t::number_float:
            return 1;
        case Json::value_t::string:
            return j.get_ref<const JsonString&>().size() + 2;
        case Json::value_t::array: {
            std::size_t n = 2 + (j.empty() ? 0 : j.size() - 1);
            for (const Json& item : j) n += leastTextBytes(item);
            return n;
        }
        case Json::value_t::object: {
            std::size_t n = 2 + (j.empty() ? 0 : j.size() - 1);
            for (auto it = j.begin(); it != j.end(); ++it) n += it.key().size() + 3 + leastTextBytes(it.value());
            return n;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    return 0;
}

// The fallback serves an absent member only: a null or a negative number throws. A quoted "5" is
// taken as 5.
uint32_t uint32Of(const Json& object, std::string_view name, uint32_t fallback) {
    auto it = object.find(JsonString(name.data(), name.size()));
    if (it == object.end()) return fallback;
    std::optional<uint64_t> n = JsonValueCodec::wholeNumber(*it);
    if (!n || *n > 0xFFFFFFFFu)
        throw JsonError("field '" + shown(name) + "': expected a whole number from 0 to 4294967295");
    return static_cast<uint32_t>(*n);
}

std::optional<uint64_t> JsonValueCodec::wholeNumber(const Json& j) {
    if (j.is_number_unsigned()) return j.get<uint64_t>();
    // Unsigned numbers have returned above, so this is a signed one: a negative from the parser,
    // or a value built from a signed integer.
    if (j.is_number_integer()) {
        int64_t n = j.get<int64_t>();
        if (n < 0) return std::nullopt;
        return static_cast<uint64_t>(n);
    }
    if (j.is_number_float()) {
        // The range tests must precede the cast, which is undefined for a negative or too large
        // double; NaN fails the first. 2.5 casts to 2 and is refused, as is an unquoted integer
        // past 64 bits, which the parser hands over as a double.
        double d = j.get<double>();
        // 1e3 and 5.0 are whole numbers; the double holds them exactly below 2^53.
        if (d >= 0 && d <= static_cast<double>(kMaxExactNumber) && d == static_cast<double>(static_cast<uint64_t>(d))) {
            return static_cast<uint64_t>(d);
        }
        return std::nullopt;
    }
    if (j.is_string()) {
        const JsonString& s = j.get_ref<const JsonString&>();
        // The greatest uint64, 18446744073709551615, has 20 digits. Leading zeros count towards
        // the 20.
        if (s.empty() || s.size() > 20) return std::nullopt;
        uint64_t n = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return std::nullopt;
            uint64_t digit = static_cast<uint64_t>(c - '0');
            // Tests before multiplying, so n cannot wrap: after 1844674407370955161 a digit 5
            // still fits and a 6 is refused.
            if (n > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
            n = n * 10 + digit;
        }
        return n;
    }
    return std::nullopt;
}

// The path grows with each level, as in "req.items[2].id", so that an error names the exact field.
sox::Value JsonValueCodec::fromJson(const Json& j, const std::string& path) {
    switch (j.type()) {
        // Null becomes an empty record, which toJson() writes as {}, so null does not survive the
        // round trip.
        case Json::value_t::null:
            return sox::Value::record();
        case Json::value_t::boolean:
            return sox::Value::ofBool(j.get<bool>());
        case Json::value_t::number_unsigned:
        case Json::value_t::number_integer:
        case Json::value_t::number_float: {
            std::optional<uint64_t> n = wholeNumber(j);
            if (!n) throw JsonError("field '" + shown(path) + "': expected a whole number from 0 to 2^64 - 1");
            return sox::Value::ofNumber(*n);
        }
        // Becomes Bytes whatever it holds, a decimal string from number() included: nothing here
        // tells the type a field is meant to have.
        case Json::value_t::string: {
            const JsonString& s = j.get_ref<const JsonString&>();
            return sox::Value::ofBytes(std::string(s.data(), s.size()));
        }
        case Json::value_t::array: {
            sox::Value list = sox::Value::list();
            list.items.reserve(j.size());
            std::size_t i = 0;
            for (const Json& item : j) list.items.push_back(fromJson(item, path + "[" + std::to_string(i++) + "]"));
            return list;
        }
        case Json::value_t::object: {
            // The key "@base64" marks the whole object as bytes, so a record cannot have a field
            // of that name; a second member is refused and not ignored.
            if (auto it = j.find("@base64"); it != j.end()) {
                if (j.size() != 1 || !it->is_string()) {
                    throw JsonError("field '" + shown(path) +
                                    "': {\"@base64\": ...} takes one string and nothing else");
                }
                const JsonString& s = it->get_ref<const JsonString&>();
                std::optional<std::string> b = base64Decode(std::string_view(s.data(), s.size()));
                if (!b) throw JsonError("field '" + shown(path) + "': not base64");
                return sox::Value::ofBytes(std::move(*b));
            }
            sox::Value record = sox::Value::record();
            // Json keeps its members in a std::map, so fields are added in the order of their
            // names, not of the text.
            for (auto it = j.begin(); it != j.end(); ++it) {
                std::string name(it.key().data(), it.key().size());
                record.add(name, fromJson(it.value(), path + "." + name));
            }
            return record;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    throw JsonError("field '" + shown(path) + "': a value of no known type");
}

// Bytes 01 02 give n = 0x010200, whose six-bit groups 0, 16 and 8 are "AQI", then one "=". Empty
// input gives an empty string.
std::string JsonValueCodec::base64Encode(std::string_view bytes) {
    std::string out;
    // The exact final length, so the string does not reallocate while it grows and a caller that
    // wipes the result wipes the one buffer used.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Through unsigned char first: a byte from 0x80 up would otherwise be sign-extended over the
    // bits of its neighbours.
    auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes may be left at i; a multiple of three leaves none and needs no padding.
    if (bytes.size() - i == 1) {
        uint32_t n = at(i) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> JsonValueCodec::base64Decode(std::string_view text) {
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kAlphabet[k])] = static_cast<int8_t>(k);
        return t;
    }();
    // Padded form only: a length that is a multiple of four, at most two '='
    // at the end, and no bits set past the last byte.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    // Looks at the last two characters only. In "A===" pad is 2, and the '=' at index 1 then fails
    // the table lookup.
    if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        uint32_t n = 0;
        bool last = i + 4 == text.size();
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int8_t d = table[static_cast<unsigned char>(c)];
            // Padding counts in the last group alone; an '=' anywhere earlier has -1 in the table
            // and is refused.
            if (last && k >= 4 - pad) {
                if (c != '=') return std::nullopt;
                d = 0;
            } else if (d < 0) {
                return std::nullopt;
            }
            n = (n << 6) | static_cast<uint32_t>(d);
        }
        out += static_cast<char>((n >> 16) & 0xFF);
        if (!(last && pad == 2)) out += static_cast<char>((n >> 8) & 0xFF);
        if (!(last && pad >= 1)) out += static_cast<char>(n & 0xFF);
        // With two '=' only the top 8 of the 24 bits are data. "AQ==" gives 0x010000 and passes;
        // "AR==" gives 0x011000 and is refused, so each byte string has a single accepted text.
        if (last && pad == 2 && (n & 0xFFFF) != 0) return std::nullopt;
        if (last && pad == 1 && (n & 0xFF) != 0) return std::nullopt;
    }
    return out;
}

// Empty text is valid, so empty Bytes go out as "" and not as {"@base64": ""}.
bool JsonValueCodec::validUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

}  // namespace linfojson
