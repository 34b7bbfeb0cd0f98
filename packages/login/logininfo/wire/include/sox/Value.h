#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sox/Export.h"

namespace sox {

/// A decoded message as a tree of named values, for dumps and tools: every
/// message that declares its fields converts to and from this form.
struct LINFOWIRE_API Value {
    enum class Type : uint8_t { Number, Bool, Bytes, List, Record };
    using Field = std::pair<std::string, Value>;

    /// Declared here and defined in Value.cpp: a value holds pairs of itself,
    /// which clang cannot lay out while the class is still incomplete.
    Value();
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type type = Type::Record;
    uint64_t number = 0;                                ///< Number (unsigned, zero-extended to 64 bits)
    bool flag = false;                                  ///< Bool
    std::string bytes;                                  ///< Bytes
    bool secret = false;                                ///< Bytes that a dump must not show
    std::vector<Value> items;                           ///< List
    std::vector<std::pair<std::string, Value>> fields;  ///< Record, in wire order

    static Value ofNumber(uint64_t v);
    static Value ofBool(bool v);
    static Value ofBytes(std::string v, bool secret = false);
    static Value list();
    static Value record();

    /// The field of that name in a record, or null.
    const Value* find(std::string_view name) const;
    Value* find(std::string_view name);
    Value& add(std::string name, Value v);

    bool operator==(const Value& other) const;
};

/// A bound on the value trees that messages build on this thread (toValue)
/// while the budget lives: each container's slots and each text's bytes are
/// charged before they are allocated, and a tree that would pass the limit
/// stops there with ValueTooLarge, before its slots are made. The charges
/// add up over every tree built under the budget; nothing is refunded.
///
/// Budgets nest: a new one is in force until it ends, and the one it covered
/// is in force again after it. With no budget in force a tree of any size is
/// built, as a dump of the module's own messages always was.
///
/// What is charged (an estimate that a tree never exceeds by more than its
/// strings' spare capacity):
///   a list of n items               n * sizeof(Value), before its reserve
///   a record of n fields            n * sizeof(Value::Field), and each name
///                                   longer than a short string holds inline
///   a map of n entries              a list of n records of 2 fields
///   a text or bytes value           its length, before it is copied
class LINFOWIRE_API ValueBudget {
public:
    explicit ValueBudget(std::size_t limitBytes);
    ~ValueBudget();
    ValueBudget(const ValueBudget&) = delete;
    ValueBudget& operator=(const ValueBudget&) = delete;

    std::size_t limit() const { return m_limit; }
    std::size_t charged() const { return m_charged; }

    /// The budget in force on this thread, or null.
    static ValueBudget* current();
    /// Charges the budget in force with `bytes`; throws ValueTooLarge when
    /// the charges would pass its limit (and charges nothing then). Nothing
    /// happens when no budget is in force.
    static void charge(std::size_t bytes);
    /// Charges `count` slots of `each` bytes, the product saturating.
    static void chargeSlots(std::size_t count, std::size_t each);

private:
    std::size_t m_limit;
    std::size_t m_charged = 0;
    ValueBudget* m_outer;
};

/// Thrown when a value tree would pass the ValueBudget in force: "the value
/// is larger than N bytes".
class LINFOWIRE_API ValueTooLarge : public std::runtime_error {
public:
    explicit ValueTooLarge(std::size_t limitBytes);
    std::size_t limit() const { return m_limit; }

private:
    std::size_t m_limit;
};

/// One-line readable text: {sid=100, name="abc", list=[{a=1}, {a=2}]}.
/// Bytes are quoted; printable ASCII and valid UTF-8 stand as they are, other
/// bytes as \xNN; a secret value is written as <hidden>.
LINFOWIRE_API std::string toText(const Value& value);

}  // namespace sox
