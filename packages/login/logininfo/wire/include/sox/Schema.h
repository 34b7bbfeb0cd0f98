#pragma once

/// \file
/// sox::schema, a message's layout as data, read from the same declaration
/// that drives its marshal, unmarshal and dump: each field in wire order with
/// its name, flags, meaning (Field::doc) and wire kind, nested messages and
/// lists as such, a compressed section as its two lengths around the inner
/// fields. The wire reference (docs/wire.md) is written from it, and the
/// tools check a value tree against it before they build a message from it.
///
/// sox::schema::of<M>() describes M once and keeps the description for the
/// life of the program. Only a message that names itself (SOX_ABOUT) and
/// gives every field a meaning can be described: anything else does not
/// compile.
///
/// \code
///   const sox::schema::Message& m = sox::schema::of<PAddSess>();
///   for (const sox::schema::Field& f : m.fields)
///       std::cout << f.name << ": " << f.meaning << "\n";
/// \endcode

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sox/CompressedSection.h"
#include "sox/Fields.h"

/// A message's layout as data (of), for the wire reference and the tools.
namespace sox::schema {

struct Message;

/// How a field's value travels.
struct Kind {
    /// The shape of a value on the wire.
    enum class Type : uint8_t {
        UInt,     ///< an unsigned number, little-endian, `width` bytes
        Bool,     ///< one byte
        Text,     ///< a length of `width` bytes, then that many bytes
        Message,  ///< a nested message, inline
        List,     ///< uint32 count, then each element as parts[0]
        Map,      ///< uint32 count, then each (parts[0] key, parts[1] value)
    };
    Type type = Type::UInt;                    ///< the shape
    unsigned width = 0;                        ///< UInt: its bytes; Text, List, Map: its count's bytes
    const schema::Message* message = nullptr;  ///< Message: the nested one's description
    std::vector<Kind> parts;                   ///< List: the element; Map: key, value
    Repeat repeat = Repeat::LastWins;          ///< Map: which of two entries with one key stays
};

/// One field of a message, as its declaration names it.
struct Field {
    std::string name;     ///< the member's name (SOX_FIELD) or the base field's
    std::string meaning;  ///< what the value is, in one sentence (sox::Field::doc)
    unsigned flags = 0;   ///< kOptional, kSecret
    Kind kind;            ///< how the value travels
};

/// A message: its name, what it is, and its fields in wire order.
struct Message {
    std::string name;   ///< the class's name (SOX_ABOUT)
    std::string about;  ///< what the message is, in a sentence or two (SOX_ABOUT)
    /// The fields travel zlib-compressed (sox::CompressedSection): on the
    /// wire a uint32 plain length and a uint32-counted zlib stream, which
    /// inflates to `fields`.
    bool compressed = false;
    std::vector<Field> fields;  ///< in wire order, a base put first included
};

/// The description of M, made on the first call and kept for the life of the
/// program (the same object on every call). M names itself with SOX_ABOUT
/// and gives every field a meaning, or the call does not compile; a
/// CompressedSection<Inner> is Inner's description with `compressed` set.
template <class M>
const Message& of();

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {
    using Key = K;
    using Value = V;
};

template <class W, class M>
struct KindOf;
template <class T, class M>
struct KindOf<UInt<T>, M> {
    static Kind get() { return Kind{Kind::Type::UInt, sizeof(T), nullptr, {}, Repeat::LastWins}; }
};
template <class M>
struct KindOf<Bool, M> {
    static Kind get() { return Kind{Kind::Type::Bool, 1, nullptr, {}, Repeat::LastWins}; }
};
template <class M>
struct KindOf<Str, M> {
    static Kind get() { return Kind{Kind::Type::Text, 2, nullptr, {}, Repeat::LastWins}; }
};
template <class M>
struct KindOf<Str32, M> {
    static Kind get() { return Kind{Kind::Type::Text, 4, nullptr, {}, Repeat::LastWins}; }
};
template <class M>
struct KindOf<Msg, M> {
    static Kind get() { return Kind{Kind::Type::Message, 0, &of<M>(), {}, Repeat::LastWins}; }
};
template <class E, class M>
struct KindOf<Vec<E>, M> {
    static Kind get() {
        return Kind{Kind::Type::List, 4, nullptr, {KindOf<E, typename IsVector<M>::Element>::get()}, Repeat::LastWins};
    }
};
template <class K, class V, Repeat R, class M>
struct KindOf<Map<K, V, R>, M> {
    static Kind get() {
        return Kind{Kind::Type::Map,
                    4,
                    nullptr,
                    {KindOf<K, typename IsMap<M>::Key>::get(), KindOf<V, typename IsMap<M>::Value>::get()},
                    R};
    }
};

// Whether every field of a declaration says what it is.
template <class Tuple>
constexpr bool allDocumented(const Tuple& t) {
    return std::apply([](const auto&... f) { return ((f.meaning != nullptr && f.meaning[0] != '\0') && ... && true); },
                      t);
}

template <class T>
struct IsCompressed : std::false_type {};
template <class Inner>
struct IsCompressed<CompressedSection<Inner>> : std::true_type {
    using Type = Inner;
};

template <class M>
Message describe() {
    if constexpr (IsCompressed<M>::value) {
        Message m = of<typename IsCompressed<M>::Type>();
        m.compressed = true;
        return m;
    } else {
        static_assert(std::is_same_v<typename M::SoxAboutSelf, M>, "a described message names itself (SOX_ABOUT)");
        static_assert(allDocumented(M::fields()), "every field of a described message has a meaning (.doc)");
        Message m;
        m.name = M::soxName();
        m.about = M::soxAbout();
        using Base = typename M::SoxMessageBase;
        if constexpr (!std::is_same_v<Base, Marshallable>) {
            if constexpr (M::baseFirst()) m.fields = of<Base>().fields;
        }
        std::apply(
            [&](const auto&... f) {
                (m.fields.push_back(Field{f.name, f.meaning, f.flags,
                                          KindOf<typename std::decay_t<decltype(f)>::Wire,
                                                 typename std::decay_t<decltype(f)>::MemberType>::get()}),
                 ...);
            },
            M::fields());
        return m;
    }
}

}  // namespace detail

template <class M>
const Message& of() {
    static const Message described = detail::describe<M>();
    return described;
}

}  // namespace sox::schema
