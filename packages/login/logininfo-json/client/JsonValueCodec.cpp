#include "JsonValueCodec.h"

#include <utf8.h>

#include <array>
#include <limits>

#include "JsonError.h"
#include "JsonWipedInput.h"

namespace linfojson {

namespace {

constexpr uint64_t kMaxExactNumber = (uint64_t{1} << 53) - 1;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Stops the parser as soon as the input nests deeper than kMaxDepth, before
// it has built anything of that depth.
struct TooDeep {};

}  // namespace

Json JsonValueCodec::parse(std::string_view text) {
    if (text.size() > kMaxRequestBytes) {
        throw JsonError("the object is longer than " + std::to_string(kMaxRequestBytes) + " bytes");
    }
    Json::parser_callback_t limit = [](int depth, nlohmann::detail::parse_event_t, Json&) {
        if (depth > kMaxDepth) throw TooDeep{};
        return true;
    };
    try {
        // Read as WipedBytes: the lexer's copy of each token is wiped too.
        Json result;
        nlohmann::detail::parser<Json, WipedInput>(WipedInput(text), std::move(limit), true, false).parse(true, result);
        return result;
    } catch (const TooDeep&) {
        throw JsonError("the object nests deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const nlohmann::detail::out_of_range&) {
        // A number too large for a double (1E400): refused like any other
        // malformed text, so that the request still gets its one reply.
        throw JsonError("malformed JSON: a number beyond the range of a double");
    } catch (const nlohmann::detail::parse_error& e) {
        // The parser's own message quotes the text it read last: only the
        // place is given, since the text may hold the credential.
        throw JsonError("malformed JSON at byte " + std::to_string(e.byte) +
                        (e.id == 101 && e.byte > text.size() ? " (the text ends too soon)" : ""));
    }
}

std::string JsonValueCodec::dump(const Json& j) {
    JsonString s = j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return std::string(s.data(), s.size());
}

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
            return number(v.number);
        case sox::Value::Type::Bool:
            return Json(v.flag);
        case sox::Value::Type::Bytes:
            if (v.secret) return Json(nullptr);
            if (validUtf8(v.bytes)) return Json(JsonString(v.bytes.data(), v.bytes.size()));
            return bytes(v.bytes);
        case sox::Value::Type::List: {
            Json a = Json::array();
            for (const sox::Value& item : v.items) a.push_back(toJson(item));
            return a;
        }
        case sox::Value::Type::Record: {
            Json o = Json::object();
            for (const auto& [name, field] : v.fields) o[JsonString(name.data(), name.size())] = toJson(field);
            return o;
        }
    }
    return Json(nullptr);
}

std::optional<uint64_t> JsonValueCodec::wholeNumber(const Json& j) {
    if (j.is_number_unsigned()) return j.get<uint64_t>();
    if (j.is_number_integer()) {
        int64_t n = j.get<int64_t>();
        if (n < 0) return std::nullopt;
        return static_cast<uint64_t>(n);
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        // 1e3 and 5.0 are whole numbers; the double holds them exactly below 2^53.
        if (d >= 0 && d <= static_cast<double>(kMaxExactNumber) && d == static_cast<double>(static_cast<uint64_t>(d))) {
            return static_cast<uint64_t>(d);
        }
        return std::nullopt;
    }
    if (j.is_string()) {
        const JsonString& s = j.get_ref<const JsonString&>();
        if (s.empty() || s.size() > 20) return std::nullopt;
        uint64_t n = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return std::nullopt;
            uint64_t digit = static_cast<uint64_t>(c - '0');
            if (n > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
            n = n * 10 + digit;
        }
        return n;
    }
    return std::nullopt;
}

sox::Value JsonValueCodec::fromJson(const Json& j, const std::string& path) {
    switch (j.type()) {
        case Json::value_t::null:
            return sox::Value::record();
        case Json::value_t::boolean:
            return sox::Value::ofBool(j.get<bool>());
        case Json::value_t::number_unsigned:
        case Json::value_t::number_integer:
        case Json::value_t::number_float: {
            std::optional<uint64_t> n = wholeNumber(j);
            if (!n) throw JsonError("field '" + path + "': expected a whole number from 0 to 2^64 - 1");
            return sox::Value::ofNumber(*n);
        }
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
            if (auto it = j.find("@base64"); it != j.end()) {
                if (j.size() != 1 || !it->is_string()) {
                    throw JsonError("field '" + path + "': {\"@base64\": ...} takes one string and nothing else");
                }
                const JsonString& s = it->get_ref<const JsonString&>();
                std::optional<std::string> b = base64Decode(std::string_view(s.data(), s.size()));
                if (!b) throw JsonError("field '" + path + "': not base64");
                return sox::Value::ofBytes(std::move(*b));
            }
            sox::Value record = sox::Value::record();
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
    throw JsonError("field '" + path + "': a value of no known type");
}

std::string JsonValueCodec::base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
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
    if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        uint32_t n = 0;
        bool last = i + 4 == text.size();
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int8_t d = table[static_cast<unsigned char>(c)];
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
        if (last && pad == 2 && (n & 0xFFFF) != 0) return std::nullopt;
        if (last && pad == 1 && (n & 0xFF) != 0) return std::nullopt;
    }
    return out;
}

bool JsonValueCodec::validUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

}  // namespace linfojson
