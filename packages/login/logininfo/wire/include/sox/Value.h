#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sox/Export.h"

namespace sox {

// A decoded message as a tree of named values, for dumps and tools: every
// message that declares its fields converts to and from this form.
struct LINFOWIRE_API Value {
    enum class Type : uint8_t { Number, Bool, Bytes, List, Record };

    // Declared here and defined in Value.cpp: a value holds pairs of itself,
    // which clang cannot lay out while the class is still incomplete.
    Value();
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type type = Type::Record;
    uint64_t number = 0;                                // Number (unsigned, zero-extended to 64 bits)
    bool flag = false;                                  // Bool
    std::string bytes;                                  // Bytes
    bool secret = false;                                // Bytes that a dump must not show
    std::vector<Value> items;                           // List
    std::vector<std::pair<std::string, Value>> fields;  // Record, in wire order

    static Value ofNumber(uint64_t v);
    static Value ofBool(bool v);
    static Value ofBytes(std::string v, bool secret = false);
    static Value list();
    static Value record();

    // The field of that name in a record, or null.
    const Value* find(std::string_view name) const;
    Value* find(std::string_view name);
    Value& add(std::string name, Value v);

    bool operator==(const Value& other) const;
};

// One-line readable text: {sid=100, name="abc", list=[{a=1}, {a=2}]}.
// Bytes are quoted; printable ASCII and valid UTF-8 stand as they are, other
// bytes as \xNN; a secret value is written as <hidden>.
LINFOWIRE_API std::string toText(const Value& value);

}  // namespace sox
