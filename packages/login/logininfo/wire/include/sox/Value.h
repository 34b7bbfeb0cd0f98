#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sox/Export.h"

/// \file
/// sox::Value, a decoded message as a tree of named values, and the budget
/// of the trees a thread builds.

namespace sox {

/// A decoded message as a tree of named values, for dumps and tools: every
/// message that declares its fields converts to and from this form.
struct LINFOWIRE_API Value {
    /// What a value is; its member of that name holds it.
    enum class Type : uint8_t {
        Number,  ///< an unsigned number (`number`)
        Bool,    ///< a bool (`flag`)
        Bytes,   ///< a text or bytes (`bytes`)
        List,    ///< a list of values (`items`)
        Record,  ///< named values in order (`fields`)
    };
    using Field = std::pair<std::string, Value>;  ///< one named value of a record

    /// An empty record. The special members are declared here and defined
    /// in Value.cpp: a value holds pairs of itself, which clang cannot lay
    /// out while the class is still incomplete.
    Value();
    /// A deep copy.
    Value(const Value& other);
    /// Takes `other`'s content.
    Value(Value&& other) noexcept;
    /// A deep copy.
    Value& operator=(const Value& other);
    /// Takes `other`'s content.
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type type = Type::Record;                           ///< what the value is
    uint64_t number = 0;                                ///< Number (unsigned, zero-extended to 64 bits)
    bool flag = false;                                  ///< Bool
    std::string bytes;                                  ///< Bytes
    bool secret = false;                                ///< Bytes that a dump must not show
    std::vector<Value> items;                           ///< List
    std::vector<std::pair<std::string, Value>> fields;  ///< Record, in wire order

    /// A Number.
    static Value ofNumber(uint64_t v);
    /// A Bool.
    static Value ofBool(bool v);
    /// A Bytes value; a secret one is never shown by a dump.
    static Value ofBytes(std::string v, bool secret = false);
    /// An empty List.
    static Value list();
    /// An empty Record.
    static Value record();

    /// The field of that name in a record, or null.
    const Value* find(std::string_view name) const;
    /// The field of that name in a record, or null.
    Value* find(std::string_view name);
    /// Appends the field `name` holding `v` to a record; returns it.
    Value& add(std::string name, Value v);

    /// Whether both have the same type and the same content.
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
/// \code{.unparsed}
///   a list of n items               n * sizeof(Value), before its reserve
///   a record of n fields            n * sizeof(Value::Field), and each name
///                                   longer than a short string holds inline
///   a map of n entries              a list of n records of 2 fields
///   a text or bytes value           its length, before it is copied
/// \endcode
class LINFOWIRE_API ValueBudget {
public:
    /// Puts a budget of `limitBytes` in force on this thread, over the one in
    /// force before.
    explicit ValueBudget(std::size_t limitBytes);
    /// Puts the budget in force before back in force.
    ~ValueBudget();
    ValueBudget(const ValueBudget&) = delete;
    ValueBudget& operator=(const ValueBudget&) = delete;

    /// The limit, in bytes.
    std::size_t limit() const { return m_limit; }
    /// The bytes charged so far.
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
    /// The error of a budget of `limitBytes`.
    explicit ValueTooLarge(std::size_t limitBytes);
    /// The limit of the budget passed, in bytes.
    std::size_t limit() const { return m_limit; }

private:
    std::size_t m_limit;
};

/// One-line readable text: {sid=100, name="abc", list=[{a=1}, {a=2}]}.
/// Bytes are quoted; printable ASCII and valid UTF-8 stand as they are, other
/// bytes as `\xNN`; a secret value is written as `<hidden>`.
LINFOWIRE_API std::string toText(const Value& value);

}  // namespace sox
