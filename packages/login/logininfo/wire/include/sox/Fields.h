#pragma once

// Field declarations: a message lists its fields once, in wire order, each
// with its wire kind (and so its width), and that one list drives marshal,
// unmarshal and the value tree used by dumps and tools.
//
//   struct PAddSess : sox::Message<PAddSess> {
//       uint32_t sid = 0;
//       std::string name;
//       bool limit = false;
//       static constexpr auto fields() {
//           return std::make_tuple(sox::field<sox::U32>("sid", &PAddSess::sid),
//                                  sox::field<sox::Str>("name", &PAddSess::name),
//                                  sox::field<sox::Bool>("limit", &PAddSess::limit));
//       }
//   };
//
// A member may be wider than its wire kind (a uint8 on the wire decoded into
// a uint32 member): it is written back at the wire kind's width.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "sox/Marshallable.h"
#include "sox/PacketError.h"

namespace sox {

// Field flags.
inline constexpr unsigned kOptional = 1u;  // read only when bytes remain at that point
inline constexpr unsigned kSecret = 2u;    // never shown by a dump

namespace detail {

[[noreturn]] LINFOWIRE_API void badValue(const char* expected);

inline const Value& expect(const Value& v, Value::Type t, const char* what) {
    if (v.type != t) badValue(what);
    return v;
}

template <class W>
inline void pushUint(Pack& p, W v) {
    if constexpr (sizeof(W) == 1) p.push_uint8(static_cast<uint8_t>(v));
    else if constexpr (sizeof(W) == 2) p.push_uint16(static_cast<uint16_t>(v));
    else if constexpr (sizeof(W) == 4) p.push_uint32(static_cast<uint32_t>(v));
    else p.push_uint64(static_cast<uint64_t>(v));
}

template <class W>
inline W popUint(Unpack& u) {
    if constexpr (sizeof(W) == 1) return u.pop_uint8();
    else if constexpr (sizeof(W) == 2) return u.pop_uint16();
    else if constexpr (sizeof(W) == 4) return u.pop_uint32();
    else return u.pop_uint64();
}

}  // namespace detail

// ---- wire kinds -----------------------------------------------------------
// Each kind offers put, get, value and assign for the member types it suits,
// and the least number of bytes it takes on the wire.

template <class W>
struct UInt {
    static constexpr std::size_t kMinSize = sizeof(W);
    template <class M>
    static void put(Pack& p, const M& m) {
        detail::pushUint<W>(p, static_cast<W>(m));
    }
    template <class M>
    static void get(Unpack& u, M& m) {
        m = static_cast<M>(detail::popUint<W>(u));
    }
    template <class M>
    static Value value(const M& m) {
        return Value::ofNumber(static_cast<uint64_t>(m));
    }
    template <class M>
    static void assign(M& m, const Value& v) {
        detail::expect(v, Value::Type::Number, "a number");
        if (v.number > std::numeric_limits<W>::max()) detail::badValue("a number that fits the field");
        m = static_cast<M>(v.number);
    }
};

using U8 = UInt<uint8_t>;
using U16 = UInt<uint16_t>;
using U32 = UInt<uint32_t>;
using U64 = UInt<uint64_t>;

// One byte: 1 for true, 0 for false; any non-zero byte reads as true.
struct Bool {
    static constexpr std::size_t kMinSize = 1;
    static void put(Pack& p, bool m) { p.push_bool(m); }
    template <class M>
    static void get(Unpack& u, M& m) {
        m = static_cast<M>(u.pop_bool());
    }
    template <class M>
    static Value value(const M& m) {
        return Value::ofBool(m != 0);
    }
    template <class M>
    static void assign(M& m, const Value& v) {
        if (v.type == Value::Type::Number && v.number <= 1) {
            m = static_cast<M>(v.number != 0);
            return;
        }
        m = static_cast<M>(detail::expect(v, Value::Type::Bool, "true or false").flag);
    }
};

// varstr: uint16 byte count, then the bytes.
struct Str {
    static constexpr std::size_t kMinSize = 2;
    static void put(Pack& p, const std::string& m) { p.push_varstr(m.data(), m.size()); }
    static void get(Unpack& u, std::string& m) {
        std::string_view s = u.pop_varstr();
        m.assign(s.data(), s.size());
    }
    static Value value(const std::string& m) { return Value::ofBytes(m); }
    static void assign(std::string& m, const Value& v) {
        m = detail::expect(v, Value::Type::Bytes, "a string").bytes;
    }
};

// varstr32: uint32 byte count, then the bytes.
struct Str32 {
    static constexpr std::size_t kMinSize = 4;
    static void put(Pack& p, const std::string& m) { p.push_varstr32(m.data(), m.size()); }
    static void get(Unpack& u, std::string& m) {
        std::string_view s = u.pop_varstr32();
        m.assign(s.data(), s.size());
    }
    static Value value(const std::string& m) { return Value::ofBytes(m); }
    static void assign(std::string& m, const Value& v) {
        m = detail::expect(v, Value::Type::Bytes, "a string").bytes;
    }
};

// A nested message, inline, with no count or length before it.
struct Msg {
    static constexpr std::size_t kMinSize = 0;
    template <class M>
    static constexpr std::size_t minSizeOf() {
        if constexpr (requires { M::minWireSize(); }) return M::minWireSize();
        else return 0;
    }
    static void put(Pack& p, const Marshallable& m) { m.marshal(p); }
    static void get(Unpack& u, Marshallable& m) { m.unmarshal(u); }
    static Value value(const Marshallable& m) { return m.toValue(); }
    static void assign(Marshallable& m, const Value& v) { m.fromValue(v); }
};

namespace detail {
template <class K, class M>
constexpr std::size_t minSize() {
    if constexpr (std::is_same_v<K, Msg>) return Msg::template minSizeOf<M>();
    else return K::kMinSize;
}
}  // namespace detail

// uint32 element count, then each element as E.
template <class E>
struct Vec {
    static constexpr std::size_t kMinSize = 4;
    template <class T>
    static void put(Pack& p, const std::vector<T>& m) {
        p.push_uint32(static_cast<uint32_t>(m.size()));
        for (const T& e : m) E::put(p, e);
    }
    template <class T>
    static void get(Unpack& u, std::vector<T>& m) {
        constexpr std::size_t least = detail::minSize<E, T>();
        static_assert(least > 0, "a vector element must take at least one byte on the wire");
        uint32_t n = u.pop_uint32();
        m.clear();
        // Reserve no more than the remaining bytes can hold.
        std::size_t fits = u.remaining() / least;
        m.reserve(n < fits ? n : fits);
        for (uint32_t i = 0; i < n; ++i) {
            T e{};
            E::get(u, e);
            m.push_back(std::move(e));
        }
    }
    template <class T>
    static Value value(const std::vector<T>& m) {
        Value v = Value::list();
        v.items.reserve(m.size());
        for (const T& e : m) v.items.push_back(E::value(e));
        return v;
    }
    template <class T>
    static void assign(std::vector<T>& m, const Value& v) {
        detail::expect(v, Value::Type::List, "a list");
        std::vector<T> out;
        out.reserve(v.items.size());
        for (const Value& item : v.items) {
            T e{};
            E::assign(e, item);
            out.push_back(std::move(e));
        }
        m = std::move(out);
    }
};

// What a map does with a key that occurs again on the wire.
enum class Repeat { LastWins, FirstWins };

// uint32 count, then for each entry in ascending key order the key as K and
// the value as V.
template <class K, class V, Repeat R = Repeat::LastWins>
struct Map {
    static constexpr std::size_t kMinSize = 4;
    template <class MK, class MV, class C, class A>
    static void put(Pack& p, const std::map<MK, MV, C, A>& m) {
        p.push_uint32(static_cast<uint32_t>(m.size()));
        for (const auto& [k, val] : m) {
            K::put(p, k);
            V::put(p, val);
        }
    }
    template <class MK, class MV, class C, class A>
    static void get(Unpack& u, std::map<MK, MV, C, A>& m) {
        uint32_t n = u.pop_uint32();
        m.clear();
        for (uint32_t i = 0; i < n; ++i) {
            MK k{};
            MV val{};
            K::get(u, k);
            V::get(u, val);
            if constexpr (R == Repeat::LastWins) m.insert_or_assign(std::move(k), std::move(val));
            else m.emplace(std::move(k), std::move(val));
        }
    }
    template <class MK, class MV, class C, class A>
    static Value value(const std::map<MK, MV, C, A>& m) {
        Value v = Value::list();
        for (const auto& [k, val] : m) {
            Value e = Value::record();
            e.add("key", K::value(k));
            e.add("value", V::value(val));
            v.items.push_back(std::move(e));
        }
        return v;
    }
    template <class MK, class MV, class C, class A>
    static void assign(std::map<MK, MV, C, A>& m, const Value& v) {
        detail::expect(v, Value::Type::List, "a list of {key, value}");
        std::map<MK, MV, C, A> out;
        for (const Value& e : v.items) {
            detail::expect(e, Value::Type::Record, "a {key, value} record");
            const Value* k = e.find("key");
            const Value* val = e.find("value");
            if (!k || !val) badValue("a {key, value} record");
            MK mk{};
            MV mv{};
            K::assign(mk, *k);
            V::assign(mv, *val);
            if constexpr (R == Repeat::LastWins) out.insert_or_assign(std::move(mk), std::move(mv));
            else out.emplace(std::move(mk), std::move(mv));
        }
        m = std::move(out);
    }

private:
    [[noreturn]] static void badValue(const char* what) { detail::badValue(what); }
};

// ---- field declarations ---------------------------------------------------

template <class W, class Owner, class Member>
struct Field {
    using Wire = W;
    using MemberType = Member;
    const char* name;
    Member Owner::*member;
    unsigned flags;
};

template <class W, class Owner, class Member>
constexpr Field<W, Owner, Member> field(const char* name, Member Owner::*member, unsigned flags = 0) {
    return Field<W, Owner, Member>{name, member, flags};
}

namespace detail {

template <class D, class Tuple, class F>
void forEachField(const Tuple& t, F&& f) {
    std::apply([&](const auto&... fl) { (f(fl), ...); }, t);
}

template <class Tuple>
constexpr std::size_t minWireSizeOf(const Tuple& t) {
    return std::apply(
        [](const auto&... fl) {
            return (std::size_t{0} + ... +
                    ((fl.flags & kOptional)
                         ? std::size_t{0}
                         : minSize<typename std::decay_t<decltype(fl)>::Wire,
                                   typename std::decay_t<decltype(fl)>::MemberType>()));
        },
        t);
}

}  // namespace detail

// The base of a message that declares its fields with a static fields()
// function. Base is Marshallable, or another message whose fields come first
// on the wire.
template <class D, class Base = Marshallable>
class Message : public Base {
public:
    void marshal(Pack& p) const override {
        if constexpr (!std::is_same_v<Base, Marshallable>) Base::marshal(p);
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            W::put(p, self.*(f.member));
        });
    }

    void unmarshal(Unpack& u) override {
        if constexpr (!std::is_same_v<Base, Marshallable>) Base::unmarshal(u);
        D& self = static_cast<D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            if ((f.flags & kOptional) && u.remaining() == 0) return;
            W::get(u, self.*(f.member));
        });
    }

    Value toValue() const override {
        Value v;
        if constexpr (!std::is_same_v<Base, Marshallable>) v = Base::toValue();
        else v = Value::record();
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            Value fv = W::value(self.*(f.member));
            if (f.flags & kSecret) {
                fv = Value::ofBytes(std::string(), true);
            }
            v.add(f.name, std::move(fv));
        });
        return v;
    }

    void fromValue(const Value& v) override {
        detail::expect(v, Value::Type::Record, "a record");
        if constexpr (!std::is_same_v<Base, Marshallable>) Base::fromValue(v);
        D& self = static_cast<D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            if (const Value* fv = v.find(f.name)) W::assign(self.*(f.member), *fv);
        });
    }

    // The least number of bytes the message takes on the wire.
    static constexpr std::size_t minWireSize() {
        std::size_t base = 0;
        if constexpr (requires { Base::minWireSize(); }) base = Base::minWireSize();
        return base + detail::minWireSizeOf(D::fields());
    }

    // The names of the declared fields, in wire order (own fields only).
    static std::vector<const char*> fieldNames() {
        std::vector<const char*> names;
        detail::forEachField<D>(D::fields(), [&](const auto& f) { names.push_back(f.name); });
        return names;
    }
};

}  // namespace sox
