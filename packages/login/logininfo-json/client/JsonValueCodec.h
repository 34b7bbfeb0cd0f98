#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "JsonTypes.h"
#include "sox/Value.h"

namespace linfojson {

// Converts between the module's value trees and JSON:
//   Number  <-> a JSON number, or a decimal string above 2^53 - 1
//   Bool    <-> true / false
//   Bytes   <-> a string when they are valid UTF-8 (every text), otherwise
//               {"@base64": "..."}; a secret value goes out as null
//   List    <-> an array
//   Record  <-> an object; an empty record (a null pointer field) <- null
class JsonValueCodec {
public:
    // Reads a request text: at most kMaxDepth levels, kMaxRequestBytes
    // bytes, valid UTF-8. Throws JsonError with a message that names the
    // place, never the text.
    static Json parse(std::string_view text);
    static std::string dump(const Json& j);

    static Json toJson(const sox::Value& v);
    // Throws JsonError naming `path` when a value has no form in the tree (a
    // negative or fractional number, a malformed {"@base64"}).
    static sox::Value fromJson(const Json& j, const std::string& path);

    // A whole number of at most 64 bits: a JSON number or a decimal string.
    static std::optional<uint64_t> wholeNumber(const Json& j);
    static Json number(uint64_t n);
    static Json bytes(std::string_view b);  // {"@base64": "..."}

    static std::string base64Encode(std::string_view bytes);
    static std::optional<std::string> base64Decode(std::string_view text);
    static bool validUtf8(std::string_view text);
};

}  // namespace linfojson
