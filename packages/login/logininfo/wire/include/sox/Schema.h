#pragma once

// A message's layout as data, read from the same declaration that drives
// its marshal, unmarshal and dump: each field in wire order with its name,
// flags, meaning (Field::doc) and wire kind, nested messages and lists as
// such, a compressed section as its two lengths around the inner fields.
// The wire reference (docs/wire.md) is written from it, and the tools check
// a value tree against it before they build a message from it.
//
// sox::schema::of<M>() describes M once and keeps the description for the
// life of the program. Only a message that names itself (SOX_ABOUT) and
// gives every field a meaning can be described: anything else does not
// compile.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sox/CompressedSection.h"
#include "sox/Fields.h"

namespace sox::schema {

struct Message;

// How a field's value travels.
struct Kind {
    enum class Type : uint8_t {
        UInt,     // an unsigned number, little-endian, `width` bytes
        Bool,     // one byte
        Text,     // a length of `width` bytes, then that many bytes
        Message,  // a nested message, inline
        List,     // uint32 count, then each element as parts[0]
        Map,      // uint32 count, then each (parts[0] key, parts[1] value)
    };
    Type type = Type::UInt;
    unsigned width = 0;
    const schema::Message* message = nullptr;  // Message
    std::vector<Kind> parts;                   // List: the element; Map: key, value
    Repeat repeat = Repeat::LastWins;          // Map: which of two entries with one key stays
};

struct Field {
    std::string name;
    std::string meaning;
    unsigned flags = 0;  // kOptional, kSecret
    Kind kind;
};

struct Message {
    std::string name;
    std::string about;
    // The fields travel zlib-compressed (sox::CompressedSection): on the
    // wire a uint32 plain length and a uint32-counted zlib stream, which
    // inflates to `fields`.
    bool compressed = false;
    std::vector<Field> fields;
};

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
