#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "JsonTypes.h"
#include "sox/Value.h"

namespace linfojson {

// The most text an answer may take (execute's, and the replies to getTable
// and getFieldSet): the answer object's text, its "@extra" aside. A budget
// in force on a thread (the innermost one made there that still lives) is
// charged as the answer is built, so that a long one stops early; check()
// compares the finished text exactly. Past it: JsonError tooLong().
class AnswerBudget {
public:
    static constexpr std::size_t kDefaultBytes = std::size_t{16} << 20;

    explicit AnswerBudget(std::size_t limit);
    ~AnswerBudget();
    AnswerBudget(const AnswerBudget&) = delete;
    AnswerBudget& operator=(const AnswerBudget&) = delete;

    static AnswerBudget* current();
    void charge(std::size_t bytes);
    void check(std::size_t textBytes) const;
    std::size_t limit() const { return m_limit; }
    static std::string tooLong(std::size_t limit);
    // The bytes of value tree (sox::ValueBudget) that a message may take
    // before its answer is built under a limit of `answerLimit` bytes of
    // text: sizeof(sox::Value) for every 2 bytes of text, and one more.
    // Every tree item takes at least 2 bytes of the answer's text (a list
    // item its value and the comma or bracket after it, a record field
    // `"name":` its value and a comma or brace), and none more of the tree
    // than a list item does (a slot of sizeof(Value); a field's slot of
    // sizeof(Value::Field) and its name come with 5 bytes of text and the
    // name; a text's bytes with as many bytes of text and its quotes): an
    // answer that fits `answerLimit` never passes this budget.
    static std::size_t valueTreeBytes(std::size_t answerLimit);

private:
    std::size_t m_limit;
    std::size_t m_charged = 0;
    AnswerBudget* m_outer;
};

// Converts between the module's value trees and JSON:
//   Number  <-> a JSON number, or a decimal string above 2^53 - 1
//   Bool    <-> true / false
//   Bytes   <-> a string when they are valid UTF-8 (every text), otherwise
//               {"@base64": "..."}; a secret value goes out as null
//   List    <-> an array
//   Record  <-> an object; an empty record (a null pointer field) <- null
class JsonValueCodec {
public:
    // Reads a request text: at most kMaxDepth levels of objects and arrays
    // (the request object is the first), kMaxRequestBytes bytes, valid
    // UTF-8, numbers within a double's range. Throws JsonError with a
    // message that names the place, never the text; when `extra` is given
    // and the text's top object had an "@extra" read whole before the fault,
    // that value is left there, so that the error can carry it.
    static Json parse(std::string_view text, Json* extra = nullptr);
    static std::string dump(const Json& j);

    // Charges the thread's AnswerBudget, when one is in force, with the text
    // each value takes before the value is made: an answer too long stops
    // before the rest of it is built.
    static Json toJson(const sox::Value& v);
    // The fewest bytes `j` takes as text (the exact length but for the
    // escapes in strings).
    static std::size_t leastTextBytes(const Json& j);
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

// The member `name` of `object` as an unsigned 32-bit number (any form
// wholeNumber takes), `fallback` when it is absent. Throws JsonError
// "field 'NAME': expected a whole number from 0 to 4294967295" for any other
// value.
uint32_t uint32Of(const Json& object, std::string_view name, uint32_t fallback = 0);

}  // namespace linfojson
