#pragma once

/// \file
/// The message machinery: a message lists its fields once, in its fields(),
/// in wire order, each with its wire kind (sox/FieldKinds.h), and sox::Message
/// drives its marshal (directly where it can, sox/FieldDirect.h), unmarshal,
/// and the value tree used by dumps and tools through that one list; the
/// field visitor, sox::forEachField, walks it for a reader of its own.
/// sox/Fields.h describes a declaration.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "sox/Coding.h"
#include "sox/FieldKinds.h"
#include "sox/Marshallable.h"
#include "sox/PackBuffer.h"
#include "sox/Value.h"

namespace sox {

/// A field flag: the field is read only when bytes remain at that point
/// (an absent one keeps its value).
inline constexpr unsigned kOptional = 1u;
/// A field flag: the field is never shown by a dump (its value tree holds an
/// empty secret) and is wiped by wipeSecrets.
inline constexpr unsigned kSecret = 2u;

// ---- field declarations ---------------------------------------------------

/// One declared field: the member `member` of Owner, of type Member, which
/// travels as wire kind W under the name `name`. Made by field() (or
/// SOX_FIELD), in a message's fields().
template <class W, class Owner, class Member>
struct Field {
    using Wire = W;             ///< the wire kind (sox/FieldKinds.h)
    using MemberType = Member;  ///< the member's type
    const char* name;           ///< the field's name in dumps and value trees
    Member Owner::*member;      ///< the member it reads and writes
    unsigned flags;             ///< kOptional, kSecret, or 0
    /// What the value is, in one sentence, for the wire reference
    /// (docs/wire.md) and the tools: set with doc().
    const char* meaning = "";

    /// The same field with its meaning: SOX_FIELD(sid, sox::U32).doc("...").
    constexpr Field doc(const char* text) const {
        Field f = *this;
        f.meaning = text;
        return f;
    }

    /// The member in the message `self`.
    template <class S>
    const Member& of(const S& self) const {
        return self.*member;
    }
    /// The member in the message `self`.
    template <class S>
    Member& of(S& self) const {
        return self.*member;
    }
};

/// The field `name` of the member `member`, as wire kind W, with `flags`;
/// SOX_FIELD names it after its member.
template <class W, class Owner, class Member>
constexpr Field<W, Owner, Member> field(const char* name, Member Owner::*member, unsigned flags = 0) {
    return Field<W, Owner, Member>{name, member, flags, ""};
}

/// A field of the message being declared, named after its member so that
/// the name and the member cannot differ, inside the message's fields():
///
/// \code
///     static constexpr auto fields() {
///         return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(name, sox::Str),
///                                SOX_FIELD_FLAGS(passwd, sox::kSecret, sox::Str32));
///     }
/// \endcode
///
/// The wire kind comes last, so that one with commas (sox::Map<K, V>) needs
/// no parentheses. A message template, whose base is dependent, names its
/// own class with SOX_FIELD_IN.
#define SOX_FIELD(member, ...) ::sox::field<__VA_ARGS__>(#member, &SoxMessageSelf::member)
/// SOX_FIELD with the field's flags (kOptional, kSecret, or both or-ed).
#define SOX_FIELD_FLAGS(member, flags, ...) ::sox::field<__VA_ARGS__>(#member, &SoxMessageSelf::member, flags)
/// SOX_FIELD of a member of `owner`, for a message template, whose own name
/// SoxMessageSelf does not give through a dependent base.
#define SOX_FIELD_IN(owner, member, ...) ::sox::field<__VA_ARGS__>(#member, &owner::member)

/// What a message is, in a sentence or two, for the wire reference and the
/// tools (sox/Schema.h), with its name; inside the message's class:
///
/// \code
///     SOX_ABOUT(PAddSess, "One favourite added.")
/// \endcode
///
/// The name must be the class's own: a class that does not declare its own
/// cannot be described.
#define SOX_ABOUT(self, text)                                \
    using SoxAboutSelf = self;                               \
    static constexpr const char* soxName() { return #self; } \
    static constexpr const char* soxAbout() { return text; }

/// A message's base part B declared as one of its own fields: for a message
/// that IS a B (a receiver may read it as one) while on the wire and in dumps
/// the B travels as the field `name`, in its place among the other fields.
///
/// \code
///   struct PAnswer : sox::Message<PAnswer, PropSet> {
///       uint32_t ver = 0;
///       static constexpr auto fields() {
///           return std::make_tuple(sox::baseField<sox::Msg, PropSet>("props"),
///                                  SOX_FIELD(ver, sox::U32));
///       }
///   };
/// \endcode
///
/// A message that declares its base so does not put the base's fields first
/// on its own; its wire bytes and dump are those of a message holding a B
/// member named `name`.
template <class W, class B>
struct BaseField {
    using Wire = W;            ///< the wire kind (sox::Msg)
    using MemberType = B;      ///< the base part's type
    const char* name;          ///< the field's name in dumps and value trees
    unsigned flags;            ///< kOptional, kSecret, or 0
    const char* meaning = "";  ///< what the value is, in one sentence: set with doc()

    /// The same field with its meaning, as Field::doc.
    constexpr BaseField doc(const char* text) const {
        BaseField f = *this;
        f.meaning = text;
        return f;
    }

    /// The base part of the message `self`.
    template <class S>
    static const B& of(const S& self) {
        return self;
    }
    /// The base part of the message `self`.
    template <class S>
    static B& of(S& self) {
        return self;
    }
};

/// The message's base part B as its field `name`, as wire kind W (sox::Msg).
template <class W, class B>
constexpr BaseField<W, B> baseField(const char* name, unsigned flags = 0) {
    return BaseField<W, B>{name, flags, ""};
}

namespace detail {

// The field list of D, made once, at compile time. The walks take their
// fields from it rather than from a call of D::fields(): a call the compiler
// does not inline builds the whole list (every field's name, member and
// meaning) at run time, at every walk, which once made the favourite-list
// decode nearly twice as slow.
template <class D>
inline constexpr auto kFields = D::fields();

// f(field) for each field of the list t, which kFields<D> gave: the walk of
// Message's members below. It is not constexpr, which would declare it
// inline: g++ would then inline it into the members elsewhere than it does,
// and so change the code of every message's marshal and decode.
template <class D, class Tuple, class F>
void forEachField(const Tuple& t, F&& f) {
    std::apply([&](const auto&... fl) { (f(fl), ...); }, t);
}

template <class F>
inline constexpr bool kIsBaseField = false;
template <class W, class B>
inline constexpr bool kIsBaseField<BaseField<W, B>> = true;

// Whether a field list declares the message's base part as a field.
template <class Tuple>
constexpr bool declaresBase(const Tuple& t) {
    return std::apply([](const auto&... fl) { return (kIsBaseField<std::decay_t<decltype(fl)>> || ... || false); }, t);
}

// Whether decoding a field sets all of its member (detail::overwrites):
// not when it is optional, since an absent one keeps its old value.
template <class F>
constexpr bool fieldOverwrites(const F& f) {
    using W = typename std::decay_t<F>::Wire;
    using M = typename std::decay_t<F>::MemberType;
    return (f.flags & kOptional) == 0 && overwrites<W, M>();
}

template <class D>
constexpr bool messageOverwrites() {
    if constexpr (!PlainMessage<D>) {
        return false;
    } else {
        using B = typename D::SoxMessageBase;
        bool base = true;
        if constexpr (!std::is_same_v<B, Marshallable>) {
            if constexpr (PlainMessage<B>)
                base = messageOverwrites<B>();
            else
                base = false;
        }
        return base && std::apply([](const auto&... fl) { return (fieldOverwrites(fl) && ... && true); }, D::fields());
    }
}

template <class Tuple>
constexpr std::size_t minWireSizeOf(const Tuple& t) {
    return std::apply(
        [](const auto&... fl) {
            return (std::size_t{0} + ... +
                    ((fl.flags & kOptional) ? std::size_t{0}
                                            : minSize<typename std::decay_t<decltype(fl)>::Wire,
                                                      typename std::decay_t<decltype(fl)>::MemberType>()));
        },
        t);
}

}  // namespace detail

/// The field visitor: f(field) for each field that D::fields() declares, in
/// wire order (D's own fields: a base whose fields come first is not among
/// them), as Message's own members walk them. A field tells its name, flags,
/// wire kind (Wire) and member type (MemberType), and its member of a message
/// with of(message): what a reader of a message's bytes in place (one that
/// keeps its texts as views, say) walks to follow the same declaration.
/// Always inlined: it is only the fold over the declaration, and a reader
/// that walks with it compiles to the code of a fold written in place.
template <class D, class F>
[[gnu::always_inline]] constexpr void forEachField(F&& f) {
    std::apply([&](const auto&... fl) { (f(fl), ...); }, detail::kFields<D>);
}

/// The base of a message that declares its fields with a static fields()
/// function. Base is Marshallable, or another message whose fields come first
/// on the wire (or, when fields() declares it with baseField, wherever that
/// field stands).
template <class D, class Base>
class Message : public Base {
public:
    /// A base with constructors of its own is built through them.
    using Base::Base;

    using SoxMessageSelf = D;     ///< the message itself (SOX_FIELD names its members through it)
    using SoxMessageBase = Base;  ///< the base; with SoxMessageSelf, what detail::PlainMessage looks at

    // The members below walk the fields of one message type: gcov counts
    // their branches once per message (and per field type), and in one
    // message a field's flags are constants, so one side of each flags test
    // can never be taken there. Both sides are taken by the messages whose
    // fields differ (tests/wire/Fields*Test.cpp); the coverage report leaves
    // these per-message copies out. GCOVR_EXCL_BR_START

    /// Room for the whole message is made first (in whole blocks, as the
    /// buffer always grows), so that a large message is not moved block by
    /// block as it grows; then the fields are written, directly when every
    /// kind allows it and every value can be encoded. Otherwise (a value too
    /// long for its count, no memory for the room) they are pushed one by one,
    /// which fails where it always did, with the fields before it written.
    void marshal(Pack& p) const override {
        PackBuffer& buffer = p.buffer();
        if constexpr (direct()) {
            const std::size_t n = checkedWireSize();
            if (n != detail::kNotEncodable && buffer.reserveFor(n)) {
                auto* start = reinterpret_cast<unsigned char*>(buffer.tail());
                buffer.commit(static_cast<std::size_t>(writeFields(start) - start));
                return;
            }
        }
        (void)buffer.reserveFor(wireSize());
        marshalFields(p);
    }

    /// Whether the base's fields come first on the wire: when the base is a
    /// message and the fields do not declare it themselves (baseField).
    static constexpr bool baseFirst() {
        if constexpr (std::is_same_v<Base, Marshallable>)
            return false;
        else
            return !detail::declaresBase(D::fields());
    }

    /// Direct writing (defined in sox/FieldDirect.h). Whether every field's
    /// kind (and the base's) can write directly.
    static constexpr bool direct();
    /// The bytes of marshalFields, written from `out` on, which must have room
    /// for wireSize() bytes; returns the end. Only where direct().
    unsigned char* writeFields(unsigned char* out) const;
    /// wireSize() when every value can be encoded (marshalFields would throw
    /// for none), else detail::kNotEncodable, in one walk over the fields:
    /// only where direct().
    std::size_t checkedWireSize() const;

    /// Reads the fields (unmarshalFields).
    void unmarshal(Unpack& u) override { unmarshalFields(u); }

    /// The bytes in a string of exactly their size, written in one pass,
    /// where every field writes directly, every value can be encoded and the
    /// message is smaller than one buffer block (sox/FieldDirect.h).
    bool packExactly(std::string& out) const override;

    /// marshal and unmarshal without the virtual call: what a vector of
    /// these messages, or a nested one, uses.
    void marshalFields(Pack& p) const {
        if constexpr (baseFirst()) Base::marshal(p);
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            W::put(p, f.of(self));
        });
    }

    /// The fields in runs: a run of fixed-width fields (numbers, flags),
    /// with the count of a text after them when one follows, takes one check
    /// of the bytes it needs and is read through a pointer; the text's bytes
    /// take a second. Any other field (an optional one, a nested message, a
    /// vector or map) is read by its kind as one run of its own. When a run's
    /// check fails, the fields from the run's first on are read one by one,
    /// as the kinds read them, so that the same field fails with the same
    /// error and the reader has consumed the same bytes.
    void unmarshalFields(Unpack& u) {
        if constexpr (baseFirst()) Base::unmarshal(u);
        D& self = static_cast<D&>(*this);
        decodeRunsFrom<0>(u, self);
    }

    /// The fields from I on, one by one, as their kinds read them.
    template <std::size_t I>
    static void decodeOneByOneFrom(Unpack& u, D& self) {
        constexpr auto fs = D::fields();
        if constexpr (I < std::tuple_size_v<decltype(fs)>) {
            constexpr auto f = std::get<I>(fs);
            using W = typename std::decay_t<decltype(f)>::Wire;
            if (!((f.flags & kOptional) && u.remaining() == 0)) W::get(u, f.of(self));
            decodeOneByOneFrom<I + 1>(u, self);
        }
    }

    /// The width of the fixed-width field I (0: not one, or optional).
    template <std::size_t I>
    static constexpr std::size_t fixedWidthOf() {
        constexpr auto f = std::get<I>(D::fields());
        if constexpr ((f.flags & kOptional) != 0)
            return 0;
        else
            return detail::kFixedWidth<typename std::decay_t<decltype(f)>::Wire>;
    }
    /// The width of the count of the text I (0: not a text, or optional).
    template <std::size_t I>
    static constexpr std::size_t textCountWidthOf() {
        if constexpr (I >= std::tuple_size_v<decltype(D::fields())>) {
            return 0;
        } else {
            constexpr auto f = std::get<I>(D::fields());
            using F = std::decay_t<decltype(f)>;
            if constexpr ((f.flags & kOptional) != 0 || !std::is_same_v<typename F::MemberType, std::string>)
                return 0;
            else
                return detail::kTextCountWidth<typename F::Wire>;
        }
    }
    /// The end of the fixed-width fields that start at I.
    template <std::size_t I>
    static constexpr std::size_t fixedEnd() {
        if constexpr (I < std::tuple_size_v<decltype(D::fields())>) {
            if constexpr (fixedWidthOf<I>() != 0) return fixedEnd<I + 1>();
        }
        return I;
    }
    /// The bytes of the fixed-width fields from I up to End.
    template <std::size_t I, std::size_t End>
    static constexpr std::size_t fixedBytes() {
        if constexpr (I < End)
            return fixedWidthOf<I>() + fixedBytes<I + 1, End>();
        else
            return 0;
    }
    /// The fixed-width fields from I up to End, from p on.
    template <std::size_t I, std::size_t End>
    [[gnu::always_inline]] static void readFixedRun(const unsigned char* p, D& self) {
        if constexpr (I < End) {
            constexpr auto f = std::get<I>(D::fields());
            detail::readFixed<typename std::decay_t<decltype(f)>::Wire>(p, f.of(self));
            readFixedRun<I + 1, End>(p + fixedWidthOf<I>(), self);
        }
    }

    /// The fields from I on, in runs, as unmarshalFields describes.
    template <std::size_t I>
    static void decodeRunsFrom(Unpack& u, D& self) {
        constexpr std::size_t kCount = std::tuple_size_v<decltype(D::fields())>;
        if constexpr (I < kCount) {
            constexpr std::size_t kEnd = fixedEnd<I>();
            constexpr std::size_t kFixed = fixedBytes<I, kEnd>();
            constexpr std::size_t kText = textCountWidthOf<kEnd>();
            if constexpr (kFixed == 0 && kText == 0) {
                // Neither a number nor a text: the field's own kind.
                constexpr auto f = std::get<I>(D::fields());
                using W = typename std::decay_t<decltype(f)>::Wire;
                if (!((f.flags & kOptional) && u.remaining() == 0)) W::get(u, f.of(self));
                decodeRunsFrom<I + 1>(u, self);
            } else {
                constexpr std::size_t kRun = kFixed + kText;
                if (kRun > u.remaining()) [[unlikely]]
                    return decodeOneByOneFrom<I>(u, self);
                const unsigned char* p = u.cursor();
                readFixedRun<I, kEnd>(p, self);
                if constexpr (kText == 0) {
                    u.skipChecked(kFixed);
                    decodeRunsFrom<kEnd>(u, self);
                } else {
                    const std::size_t n =
                        kText == 2 ? coding::decodeFixed16(p + kFixed) : coding::decodeFixed32(p + kFixed);
                    if (n > u.remaining() - kRun) [[unlikely]] {
                        // The text's bytes are missing: its kind reads it
                        // (and fails) from its count on.
                        u.skipChecked(kFixed);
                        return decodeOneByOneFrom<kEnd>(u, self);
                    }
                    u.skipChecked(kRun + n);
                    constexpr auto text = std::get<kEnd>(D::fields());
                    detail::assignText(text.of(self), std::string_view(reinterpret_cast<const char*>(p + kRun), n));
                    decodeRunsFrom<kEnd + 1>(u, self);
                }
            }
        }
    }

    /// The number of bytes marshal writes (0 for a base or nested message
    /// that cannot tell).
    std::size_t wireSize() const {
        std::size_t n = 0;
        if constexpr (baseFirst() && detail::PlainMessage<Base>) n = Base::wireSize();
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            n += detail::sizeOf<W>(f.of(self));
        });
        return n;
    }

    /// The message as a record of its fields, in wire order, each charged
    /// to the ValueBudget in force; a secret field shows as an empty secret.
    Value toValue() const override {
        // The record's own fields and their names, charged at once (a base
        // put first charges its own).
        constexpr std::size_t kFields = std::tuple_size_v<decltype(D::fields())>;
        constexpr std::size_t kRecordBytes = std::apply(
            [](const auto&... fl) {
                return (std::size_t{0} + ... + (sizeof(Value::Field) + std::char_traits<char>::length(fl.name)));
            },
            D::fields());
        Value v;
        if constexpr (baseFirst())
            v = Base::toValue();
        else
            v = Value::record();
        ValueBudget::charge(kRecordBytes);
        v.fields.reserve(v.fields.size() + kFields);
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            // A secret is never copied into the value: it shows as empty.
            if (f.flags & kSecret)
                v.add(f.name, Value::ofBytes(std::string(), true));
            else
                v.add(f.name, W::value(f.of(self)));
        });
        return v;
    }

    /// Overwrites every secret text field's bytes (its whole capacity) with
    /// zeros and empties it.
    void wipeSecrets() noexcept override {
        if constexpr (baseFirst()) Base::wipeSecrets();
        D& self = static_cast<D&>(*this);
        detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) {
            using Member = std::remove_cvref_t<decltype(f.of(self))>;
            if constexpr (std::is_same_v<Member, std::string>) {
                if (f.flags & kSecret) {
                    // Grown to its capacity first, so that every byte of
                    // the buffer is written through the string itself.
                    std::string& secret = f.of(self);
                    secret.resize(secret.capacity());
                    explicit_bzero(secret.data(), secret.size());
                    secret.clear();
                }
            }
        });
    }

    /// Sets the fields from a record; a field the record lacks keeps its
    /// value. Throws when `v` is not a record or a field's value does not fit
    /// its kind.
    void fromValue(const Value& v) override {
        detail::expect(v, Value::Type::Record, "a record");
        if constexpr (baseFirst()) Base::fromValue(v);
        D& self = static_cast<D&>(*this);
        detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            if (const Value* fv = v.find(f.name)) W::assign(f.of(self), *fv);
        });
    }

    // GCOVR_EXCL_BR_STOP

    /// The least number of bytes the message takes on the wire.
    static constexpr std::size_t minWireSize() {
        std::size_t base = 0;
        if constexpr (baseFirst() && requires { Base::minWireSize(); }) base = Base::minWireSize();
        return base + detail::minWireSizeOf(D::fields());
    }

    /// The names of the declared fields, in wire order (own fields only).
    static std::vector<const char*> fieldNames() {
        std::vector<const char*> names;
        detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) { names.push_back(f.name); });
        return names;
    }
};

}  // namespace sox

// The direct-writing members of Message, defined there.
#include "sox/FieldDirect.h"
