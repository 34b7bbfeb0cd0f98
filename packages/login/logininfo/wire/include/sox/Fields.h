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
//           return std::make_tuple(SOX_FIELD(sid, sox::U32),
//                                  SOX_FIELD(name, sox::Str),
//                                  SOX_FIELD(limit, sox::Bool));
//       }
//   };
//
// A member may be wider than its wire kind (a uint8 on the wire decoded into
// a uint32 member): it is written back at the wire kind's width.

#include <cstddef>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "sox/Coding.h"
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
    if constexpr (sizeof(W) == 1)
        p.push_uint8(static_cast<uint8_t>(v));
    else if constexpr (sizeof(W) == 2)
        p.push_uint16(static_cast<uint16_t>(v));
    else if constexpr (sizeof(W) == 4)
        p.push_uint32(static_cast<uint32_t>(v));
    else
        p.push_uint64(static_cast<uint64_t>(v));
}

template <class W>
inline W popUint(Unpack& u) {
    if constexpr (sizeof(W) == 1)
        return u.pop_uint8();
    else if constexpr (sizeof(W) == 2)
        return u.pop_uint16();
    else if constexpr (sizeof(W) == 4)
        return u.pop_uint32();
    else
        return u.pop_uint64();
}

}  // namespace detail

template <class D, class Base = Marshallable>
class Message;

namespace detail {

// A message type whose marshal and unmarshal are those that Message<M, ...>
// provides: its fields can be written and read without the virtual call
// (and inline), since nothing overrides them. A type that overrides either
// (CompressedSection, a hand-written message) is reached through the
// virtual call as before.
template <class M>
concept PlainMessage = requires {
    typename M::SoxMessageSelf;
    typename M::SoxMessageBase;
}
&&std::is_same_v<typename M::SoxMessageSelf, M>&&
    std::is_same_v<decltype(&M::marshal), void (Message<M, typename M::SoxMessageBase>::*)(Pack&) const>&&
        std::is_same_v<decltype(&M::unmarshal), void (Message<M, typename M::SoxMessageBase>::*)(Unpack&)>;

// The number of bytes a member takes on the wire as kind W, when W can tell
// (every kind here can; a nested message that is not plain counts 0). Used
// only to reserve room before packing, so that a large message does not
// grow its buffer block by block.
template <class W, class M>
std::size_t sizeOf(const M& m) {
    if constexpr (requires { W::size(m); })
        return W::size(m);
    else
        return 0;
}

// Direct writing: once room for a whole message is reserved, its fields are
// written through a pointer held in a register rather than appended one by
// one (each append stores the buffer's size back to memory, since the bytes
// it writes could alias it). Every kind that can write so offers
//   unsigned char* write(unsigned char* out, const M& m)   the bytes of put
//   bool encodable(const M& m)                             put would not throw
// A message writes directly when all its fields' kinds do.
template <class W, class M>
concept DirectKind = requires(unsigned char* out, const M& m) {
    { W::write(out, m) } -> std::same_as<unsigned char*>;
    { W::encodable(m) } -> std::same_as<bool>;
};

// A decoded text into its member. A text longer than the member can hold
// is built anew in the member's place (one allocation and one copy, which
// assign's general path takes longer over; building it aside and moving it
// in stores the new string's words on the stack and reads them back at
// once, which stalls); one that fits is copied over the old value, keeping
// its memory. An allocation that fails leaves the member empty.
inline void assignText(std::string& m, std::string_view s) {
    if (s.size() > m.capacity()) {
        std::destroy_at(&m);
        try {
            std::construct_at(&m, s);
        } catch (...) {
            std::construct_at(&m);
            throw;
        }
    } else {
        m.assign(s.data(), s.size());
    }
}

// What checkedSize gives for a value that cannot be encoded.
inline constexpr std::size_t kNotEncodable = std::numeric_limits<std::size_t>::max();

// The bytes of a member as kind W when put would not throw for it, else
// kNotEncodable: size and encodable in one walk (a map or vector walks its
// entries once, not once for each).
template <class W, class M>
std::size_t checkedSizeOf(const M& m) {
    if constexpr (requires { W::checkedSize(m); })
        return W::checkedSize(m);
    else
        return W::encodable(m) ? W::size(m) : kNotEncodable;
}

template <class W>
inline unsigned char* writeUint(unsigned char* out, W v) {
    return coding::encodeFixed<W>(out, v);
}

inline unsigned char* writeBytes(unsigned char* out, const void* p, std::size_t n) {
    if (n != 0) std::memcpy(out, p, n);
    return out + n;
}

}  // namespace detail

// ---- wire kinds -----------------------------------------------------------
// Each kind offers put, get, value and assign for the member types it suits,
// and the least number of bytes it takes on the wire.

template <class W>
struct UInt {
    using Width = W;
    static constexpr std::size_t kMinSize = sizeof(W);
    template <class M>
    static constexpr std::size_t size(const M&) {
        return sizeof(W);
    }
    template <class M>
    static unsigned char* write(unsigned char* out, const M& m) {
        return detail::writeUint<W>(out, static_cast<W>(m));
    }
    template <class M>
    static constexpr bool encodable(const M&) {
        return true;
    }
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
    template <class M>
    static constexpr std::size_t size(const M&) {
        return 1;
    }
    static unsigned char* write(unsigned char* out, bool m) {
        *out = m ? 1 : 0;
        return out + 1;
    }
    template <class M>
    static constexpr bool encodable(const M&) {
        return true;
    }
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
    static std::size_t size(const std::string& m) { return 2 + m.size(); }
    static unsigned char* write(unsigned char* out, const std::string& m) {
        out = detail::writeUint<uint16_t>(out, static_cast<uint16_t>(m.size()));
        return detail::writeBytes(out, m.data(), m.size());
    }
    static bool encodable(const std::string& m) { return m.size() <= 0xFFFF; }
    static void put(Pack& p, const std::string& m) { p.push_varstr(m.data(), m.size()); }
    static void get(Unpack& u, std::string& m) { detail::assignText(m, u.pop_varstr()); }
    static Value value(const std::string& m) {
        ValueBudget::charge(m.size());
        return Value::ofBytes(m);
    }
    static void assign(std::string& m, const Value& v) { m = detail::expect(v, Value::Type::Bytes, "a string").bytes; }
};

// varstr32: uint32 byte count, then the bytes.
struct Str32 {
    static constexpr std::size_t kMinSize = 4;
    static std::size_t size(const std::string& m) { return 4 + m.size(); }
    static unsigned char* write(unsigned char* out, const std::string& m) {
        out = detail::writeUint<uint32_t>(out, static_cast<uint32_t>(m.size()));
        return detail::writeBytes(out, m.data(), m.size());
    }
    static bool encodable(const std::string& m) { return m.size() <= std::numeric_limits<uint32_t>::max(); }
    static void put(Pack& p, const std::string& m) { p.push_varstr32(m.data(), m.size()); }
    static void get(Unpack& u, std::string& m) { detail::assignText(m, u.pop_varstr32()); }
    static Value value(const std::string& m) {
        ValueBudget::charge(m.size());
        return Value::ofBytes(m);
    }
    static void assign(std::string& m, const Value& v) { m = detail::expect(v, Value::Type::Bytes, "a string").bytes; }
};

namespace detail {

// What the run decoder (Message::unmarshalFields) knows of a kind: the
// width of a fixed-width one (numbers and flags), the width of the count
// of a text (varstr, varstr32); 0 for any other kind.
template <class W>
inline constexpr std::size_t kFixedWidth = 0;
template <class T>
inline constexpr std::size_t kFixedWidth<UInt<T>> = sizeof(T);
template <>
inline constexpr std::size_t kFixedWidth<Bool> = 1;
template <class W>
inline constexpr std::size_t kTextCountWidth = 0;
template <>
inline constexpr std::size_t kTextCountWidth<Str> = 2;
template <>
inline constexpr std::size_t kTextCountWidth<Str32> = 4;

// A fixed-width field's value from its bytes, read without a check.
template <class W, class M>
[[gnu::always_inline]] inline void readFixed(const unsigned char* p, M& m) {
    if constexpr (std::is_same_v<W, Bool>) {
        m = static_cast<M>(p[0] != 0);
    } else {
        using T = typename W::Width;
        if constexpr (sizeof(T) == 1)
            m = static_cast<M>(coding::decodeFixed8(p));
        else if constexpr (sizeof(T) == 2)
            m = static_cast<M>(coding::decodeFixed16(p));
        else if constexpr (sizeof(T) == 4)
            m = static_cast<M>(coding::decodeFixed32(p));
        else
            m = static_cast<M>(coding::decodeFixed64(p));
    }
}

}  // namespace detail

// A nested message, inline, with no count or length before it.
struct Msg {
    static constexpr std::size_t kMinSize = 0;
    template <class M>
    static constexpr std::size_t minSizeOf() {
        if constexpr (requires { M::minWireSize(); })
            return M::minWireSize();
        else
            return 0;
    }
    template <class M>
    static void put(Pack& p, const M& m) {
        if constexpr (detail::PlainMessage<M>)
            m.marshalFields(p);
        else
            static_cast<const Marshallable&>(m).marshal(p);
    }
    template <class M>
    static void get(Unpack& u, M& m) {
        if constexpr (detail::PlainMessage<M>)
            m.unmarshalFields(u);
        else
            static_cast<Marshallable&>(m).unmarshal(u);
    }
    template <class M>
    static std::size_t size(const M& m) {
        if constexpr (detail::PlainMessage<M>)
            return m.wireSize();
        else
            return 0;
    }
    template <class M>
    requires(detail::PlainMessage<M>&& M::direct()) static unsigned char* write(unsigned char* out, const M& m) {
        return m.writeFields(out);
    }
    template <class M>
    requires(detail::PlainMessage<M>&& M::direct()) static bool encodable(const M& m) { return m.encodableFields(); }
    template <class M>
    requires(detail::PlainMessage<M>&& M::direct()) static std::size_t checkedSize(const M& m) {
        return m.checkedWireSize();
    }
    // A plain message is shown and set without the virtual call, so that a
    // message's own base part (baseField) is shown as that base.
    template <class M>
    static Value value(const M& m) {
        if constexpr (detail::PlainMessage<M>)
            return m.M::toValue();
        else
            return static_cast<const Marshallable&>(m).toValue();
    }
    template <class M>
    static void assign(M& m, const Value& v) {
        if constexpr (detail::PlainMessage<M>)
            m.M::fromValue(v);
        else
            static_cast<Marshallable&>(m).fromValue(v);
    }
};

namespace detail {
template <class K, class M>
constexpr std::size_t minSize() {
    if constexpr (std::is_same_v<K, Msg>)
        return Msg::template minSizeOf<M>();
    else
        return K::kMinSize;
}
}  // namespace detail

namespace detail {

// Whether decoding a member of type M as wire kind W sets all of it, so
// that decoding over an old value leaves nothing of it behind: numbers,
// flags and texts are assigned, vectors and maps start again, and a plain
// nested message does when each of its fields (and its base) does and none
// is optional. Anything else (a message with its own unmarshal) is taken
// not to.
template <class W, class M>
constexpr bool overwrites();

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

template <class T>
inline constexpr bool kIsUInt = false;
template <class T>
inline constexpr bool kIsUInt<UInt<T>> = true;
// Vec and Map (set below, where they are declared).
template <class W>
inline constexpr bool kStartsAgain = false;

template <class W, class M>
constexpr bool overwrites() {
    if constexpr (kIsUInt<W> || kStartsAgain<W> || std::is_same_v<W, Bool> || std::is_same_v<W, Str> ||
                  std::is_same_v<W, Str32>) {
        return true;
    } else if constexpr (std::is_same_v<W, Msg>) {
        return messageOverwrites<M>();
    } else {
        return false;
    }
}

template <class E, class T>
inline constexpr bool kOverwrites = overwrites<E, T>();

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
        // Elements the vector already holds are decoded over in place, when
        // decoding sets every part of one (no optional field could keep an
        // old value): their strings keep their capacity and nothing is
        // allocated again for them. The rest are appended as below.
        std::size_t i = 0;
        if constexpr (detail::kOverwrites<E, T>) {
            const std::size_t kept = m.size() < n ? m.size() : n;
            try {
                for (; i < kept; ++i) E::get(u, m[i]);
            } catch (...) {
                // What was read whole is kept, as below.
                m.erase(m.begin() + static_cast<std::ptrdiff_t>(i), m.end());
                throw;
            }
            m.erase(m.begin() + static_cast<std::ptrdiff_t>(kept), m.end());
        } else {
            m.clear();
        }
        // The count comes from the network: it is trusted for a reservation
        // only when the remaining bytes can hold that many elements (each
        // takes at least `least` bytes), so that a reservation never exceeds
        // what an honest body of this size decodes to. A count they cannot
        // hold reserves nothing: the decode fails when the bytes run out,
        // and until then the vector grows only for elements read whole.
        if (n - i <= u.remaining() / least) m.reserve(n);
        for (; i < n; ++i) {
            if (m.size() == m.capacity()) {
                // Past what the bytes could hold: the vector grows only for
                // an element that was read whole.
                T e{};
                E::get(u, e);
                m.push_back(std::move(e));
                continue;
            }
            // Decoded in place; an element that fails halfway is not kept.
            // An element type whose default constructor is its own (written
            // `Item() {}`, its members initialized where declared) is made
            // as that constructor makes it; one with only the implicit
            // constructor is cleared whole first, which GCC does with rep
            // stos for one of more than 128 bytes, at a cost above that of
            // decoding its numbers. The list entries of the messages have
            // such a constructor.
            m.emplace_back();
            try {
                E::get(u, m.back());
            } catch (...) {
                m.pop_back();
                throw;
            }
        }
    }
    template <class T>
    static std::size_t size(const std::vector<T>& m) {
        std::size_t n = 4;
        for (const T& e : m) n += detail::sizeOf<E>(e);
        return n;
    }
    template <class T>
    requires detail::DirectKind<E, T>
    static unsigned char* write(unsigned char* out, const std::vector<T>& m) {
        out = detail::writeUint<uint32_t>(out, static_cast<uint32_t>(m.size()));
        for (const T& e : m) out = E::write(out, e);
        return out;
    }
    template <class T>
    requires detail::DirectKind<E, T>
    static bool encodable(const std::vector<T>& m) {
        if (m.size() > std::numeric_limits<uint32_t>::max()) return false;
        for (const T& e : m) {
            if (!E::encodable(e)) return false;
        }
        return true;
    }
    template <class T>
    requires detail::DirectKind<E, T>
    static std::size_t checkedSize(const std::vector<T>& m) {
        if (m.size() > std::numeric_limits<uint32_t>::max()) return detail::kNotEncodable;
        std::size_t n = 4;
        for (const T& e : m) {
            const std::size_t k = detail::checkedSizeOf<E>(e);
            if (k == detail::kNotEncodable) return detail::kNotEncodable;
            n += k;
        }
        return n;
    }
    template <class T>
    static Value value(const std::vector<T>& m) {
        ValueBudget::chargeSlots(m.size(), sizeof(Value));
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
    static std::size_t size(const std::map<MK, MV, C, A>& m) {
        std::size_t n = 4;
        for (const auto& [k, val] : m) n += detail::sizeOf<K>(k) + detail::sizeOf<V>(val);
        return n;
    }
    template <class MK, class MV, class C, class A>
    requires(detail::DirectKind<K, MK>&& detail::DirectKind<V, MV>) static unsigned char* write(
        unsigned char* out, const std::map<MK, MV, C, A>& m) {
        out = detail::writeUint<uint32_t>(out, static_cast<uint32_t>(m.size()));
        for (const auto& [k, val] : m) {
            out = K::write(out, k);
            out = V::write(out, val);
        }
        return out;
    }
    template <class MK, class MV, class C, class A>
    requires(detail::DirectKind<K, MK>&& detail::DirectKind<V, MV>) static bool encodable(
        const std::map<MK, MV, C, A>& m) {
        if (m.size() > std::numeric_limits<uint32_t>::max()) return false;
        for (const auto& [k, val] : m) {
            if (!K::encodable(k) || !V::encodable(val)) return false;
        }
        return true;
    }
    template <class MK, class MV, class C, class A>
    requires(detail::DirectKind<K, MK>&& detail::DirectKind<V, MV>) static std::size_t
        checkedSize(const std::map<MK, MV, C, A>& m) {
        if (m.size() > std::numeric_limits<uint32_t>::max()) return detail::kNotEncodable;
        std::size_t n = 4;
        for (const auto& [k, val] : m) {
            const std::size_t a = detail::checkedSizeOf<K>(k);
            const std::size_t b = detail::checkedSizeOf<V>(val);
            if (a == detail::kNotEncodable || b == detail::kNotEncodable) return detail::kNotEncodable;
            n += a + b;
        }
        return n;
    }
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
            // Keys arrive in ascending order: each goes in at the end, which
            // the hint makes a constant-time insertion (a key out of order
            // still lands in its place).
            if constexpr (R == Repeat::LastWins)
                m.insert_or_assign(m.end(), std::move(k), std::move(val));
            else
                m.emplace_hint(m.end(), std::move(k), std::move(val));
        }
    }
    template <class MK, class MV, class C, class A>
    static Value value(const std::map<MK, MV, C, A>& m) {
        // Each entry is a record of two fields whose names fit a string's
        // inline room.
        ValueBudget::chargeSlots(m.size(), sizeof(Value) + 2 * sizeof(Value::Field));
        Value v = Value::list();
        v.items.reserve(m.size());
        for (const auto& [k, val] : m) {
            Value e = Value::record();
            e.fields.reserve(2);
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
            if constexpr (R == Repeat::LastWins)
                out.insert_or_assign(std::move(mk), std::move(mv));
            else
                out.emplace(std::move(mk), std::move(mv));
        }
        m = std::move(out);
    }

private:
    [[noreturn]] static void badValue(const char* what) { detail::badValue(what); }
};

namespace detail {
template <class E>
inline constexpr bool kStartsAgain<Vec<E>> = true;
template <class K, class V, Repeat R>
inline constexpr bool kStartsAgain<Map<K, V, R>> = true;
}  // namespace detail

// ---- field declarations ---------------------------------------------------

template <class W, class Owner, class Member>
struct Field {
    using Wire = W;
    using MemberType = Member;
    const char* name;
    Member Owner::*member;
    unsigned flags;

    template <class S>
    const Member& of(const S& self) const {
        return self.*member;
    }
    template <class S>
    Member& of(S& self) const {
        return self.*member;
    }
};

template <class W, class Owner, class Member>
constexpr Field<W, Owner, Member> field(const char* name, Member Owner::*member, unsigned flags = 0) {
    return Field<W, Owner, Member>{name, member, flags};
}

// A field of the message being declared, named after its member so that
// the name and the member cannot differ, inside the message's fields():
//
//     static constexpr auto fields() {
//         return std::make_tuple(SOX_FIELD(sid, sox::U32), SOX_FIELD(name, sox::Str),
//                                SOX_FIELD_FLAGS(passwd, sox::kSecret, sox::Str32));
//     }
//
// The wire kind comes last, so that one with commas (sox::Map<K, V>) needs
// no parentheses. A message template, whose base is dependent, names its
// own class with SOX_FIELD_IN.
#define SOX_FIELD(member, ...) ::sox::field<__VA_ARGS__>(#member, &SoxMessageSelf::member)
#define SOX_FIELD_FLAGS(member, flags, ...) ::sox::field<__VA_ARGS__>(#member, &SoxMessageSelf::member, flags)
#define SOX_FIELD_IN(owner, member, ...) ::sox::field<__VA_ARGS__>(#member, &owner::member)

// A message's base part B declared as one of its own fields: for a message
// that IS a B (a receiver may read it as one) while on the wire and in dumps
// the B travels as the field `name`, in its place among the other fields.
//
//   struct PAnswer : sox::Message<PAnswer, PropSet> {
//       uint32_t ver = 0;
//       static constexpr auto fields() {
//           return std::make_tuple(sox::baseField<sox::Msg, PropSet>("props"),
//                                  SOX_FIELD(ver, sox::U32));
//       }
//   };
//
// A message that declares its base so does not put the base's fields first
// on its own; its wire bytes and dump are those of a message holding a B
// member named `name`.
template <class W, class B>
struct BaseField {
    using Wire = W;
    using MemberType = B;
    const char* name;
    unsigned flags;

    template <class S>
    static const B& of(const S& self) {
        return self;
    }
    template <class S>
    static B& of(S& self) {
        return self;
    }
};

template <class W, class B>
constexpr BaseField<W, B> baseField(const char* name, unsigned flags = 0) {
    return BaseField<W, B>{name, flags};
}

namespace detail {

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

// The base of a message that declares its fields with a static fields()
// function. Base is Marshallable, or another message whose fields come first
// on the wire (or, when fields() declares it with baseField, wherever that
// field stands).
template <class D, class Base>
class Message : public Base {
public:
    // A base with constructors of its own is built through them.
    using Base::Base;

    // What detail::PlainMessage looks at.
    using SoxMessageSelf = D;
    using SoxMessageBase = Base;

    // The members below walk the fields of one message type: gcov counts
    // their branches once per message (and per field type), and in one
    // message a field's flags are constants, so one side of each flags test
    // can never be taken there. Both sides are taken by the messages whose
    // fields differ (tests/wire/Fields*Test.cpp); the coverage report leaves
    // these per-message copies out. GCOVR_EXCL_BR_START
    // Room for the whole message is made first (in whole blocks, as the
    // buffer always grows), so that a large message is not moved block by
    // block as it grows; then the fields are written, directly when every
    // kind allows it and every value can be encoded. Otherwise (a value too
    // long for its count, no memory for the room) they are pushed one by one,
    // which fails where it always did, with the fields before it written.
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

    // Whether the base's fields come first on the wire: when the base is a
    // message and the fields do not declare it themselves (baseField).
    static constexpr bool baseFirst() {
        if constexpr (std::is_same_v<Base, Marshallable>)
            return false;
        else
            return !detail::declaresBase(D::fields());
    }

    // Whether every field's kind (and the base's) can write directly.
    static constexpr bool direct() {
        bool base = true;
        if constexpr (baseFirst()) {
            if constexpr (detail::PlainMessage<Base>)
                base = Base::direct();
            else
                base = false;
        }
        return base && std::apply(
                           [](const auto&... fl) {
                               return (detail::DirectKind<typename std::decay_t<decltype(fl)>::Wire,
                                                          typename std::decay_t<decltype(fl)>::MemberType> &&
                                       ... && true);
                           },
                           D::fields());
    }

    // The bytes of marshalFields, written from `out` on, which must have room
    // for wireSize() bytes; returns the end. Only where direct().
    unsigned char* writeFields(unsigned char* out) const {
        if constexpr (baseFirst()) out = Base::writeFields(out);
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            out = W::write(out, f.of(self));
        });
        return out;
    }

    // wireSize() when encodableFields(), else detail::kNotEncodable, in one
    // walk over the fields: only where direct().
    std::size_t checkedWireSize() const {
        std::size_t n = 0;
        if constexpr (baseFirst()) n = Base::checkedWireSize();
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            if (n == detail::kNotEncodable) return;
            const std::size_t k = detail::checkedSizeOf<W>(f.of(self));
            n = k == detail::kNotEncodable ? k : n + k;
        });
        return n;
    }

    // True when marshalFields would not throw for a value: only where direct().
    bool encodableFields() const {
        bool ok = true;
        if constexpr (baseFirst()) ok = Base::encodableFields();
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            ok = ok && W::encodable(f.of(self));
        });
        return ok;
    }

    void unmarshal(Unpack& u) override { unmarshalFields(u); }

    // The bytes in a string of exactly their size, written in one pass,
    // where every field writes directly, every value can be encoded and the
    // message is smaller than one buffer block (a larger one is written into
    // the buffer and copied: zeroing a large string first measured slower).
    // A class derived from D (which may marshal otherwise) goes the usual
    // way.
    bool packExactly(std::string& out) const override {
        if constexpr (direct()) {
            if (typeid(*this) != typeid(D)) return false;
            const std::size_t n = checkedWireSize();
            if (n >= PackBuffer::kBlockSize) return false;  // kNotEncodable too
            out.resize(n);
            auto* start = reinterpret_cast<unsigned char*>(out.data());
            const std::size_t written = static_cast<std::size_t>(writeFields(start) - start);
            out.resize(written);
            return true;
        } else {
            (void)out;
            return false;
        }
    }

    // marshal and unmarshal without the virtual call: what a vector of
    // these messages, or a nested one, uses.
    void marshalFields(Pack& p) const {
        if constexpr (baseFirst()) Base::marshal(p);
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            W::put(p, f.of(self));
        });
    }

    // The fields in runs: a run of fixed-width fields (numbers, flags),
    // with the count of a text after them when one follows, takes one check
    // of the bytes it needs and is read through a pointer; the text's bytes
    // take a second. Any other field (an optional one, a nested message, a
    // vector or map) is read by its kind as one run of its own. When a run's
    // check fails, the fields from the run's first on are read one by one,
    // as the kinds read them, so that the same field fails with the same
    // error and the reader has consumed the same bytes.
    void unmarshalFields(Unpack& u) {
        if constexpr (baseFirst()) Base::unmarshal(u);
        D& self = static_cast<D&>(*this);
        decodeRunsFrom<0>(u, self);
    }

    // The fields from I on, one by one, as their kinds read them.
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

    // The width of the fixed-width field I (0: not one, or optional) and of
    // the count of the text I (0: not a text, or optional).
    template <std::size_t I>
    static constexpr std::size_t fixedWidthOf() {
        constexpr auto f = std::get<I>(D::fields());
        if constexpr ((f.flags & kOptional) != 0)
            return 0;
        else
            return detail::kFixedWidth<typename std::decay_t<decltype(f)>::Wire>;
    }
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
    // The end of the fixed-width fields that start at I.
    template <std::size_t I>
    static constexpr std::size_t fixedEnd() {
        if constexpr (I < std::tuple_size_v<decltype(D::fields())>) {
            if constexpr (fixedWidthOf<I>() != 0) return fixedEnd<I + 1>();
        }
        return I;
    }
    // The bytes of the fixed-width fields from I up to End.
    template <std::size_t I, std::size_t End>
    static constexpr std::size_t fixedBytes() {
        if constexpr (I < End)
            return fixedWidthOf<I>() + fixedBytes<I + 1, End>();
        else
            return 0;
    }
    // The fixed-width fields from I up to End, from p on.
    template <std::size_t I, std::size_t End>
    [[gnu::always_inline]] static void readFixedRun(const unsigned char* p, D& self) {
        if constexpr (I < End) {
            constexpr auto f = std::get<I>(D::fields());
            detail::readFixed<typename std::decay_t<decltype(f)>::Wire>(p, f.of(self));
            readFixedRun<I + 1, End>(p + fixedWidthOf<I>(), self);
        }
    }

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
                    detail::assignText(std::get<kEnd>(D::fields()).of(self),
                                       std::string_view(reinterpret_cast<const char*>(p + kRun), n));
                    decodeRunsFrom<kEnd + 1>(u, self);
                }
            }
        }
    }

    // The number of bytes marshal writes (0 for a base or nested message
    // that cannot tell).
    std::size_t wireSize() const {
        std::size_t n = 0;
        if constexpr (baseFirst() && detail::PlainMessage<Base>) n = Base::wireSize();
        const D& self = static_cast<const D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            n += detail::sizeOf<W>(f.of(self));
        });
        return n;
    }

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
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            // A secret is never copied into the value: it shows as empty.
            if (f.flags & kSecret)
                v.add(f.name, Value::ofBytes(std::string(), true));
            else
                v.add(f.name, W::value(f.of(self)));
        });
        return v;
    }

    void wipeSecrets() noexcept override {
        if constexpr (baseFirst()) Base::wipeSecrets();
        D& self = static_cast<D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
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

    void fromValue(const Value& v) override {
        detail::expect(v, Value::Type::Record, "a record");
        if constexpr (baseFirst()) Base::fromValue(v);
        D& self = static_cast<D&>(*this);
        detail::forEachField<D>(D::fields(), [&](const auto& f) {
            using W = typename std::decay_t<decltype(f)>::Wire;
            if (const Value* fv = v.find(f.name)) W::assign(f.of(self), *fv);
        });
    }

    // GCOVR_EXCL_BR_STOP

    // The least number of bytes the message takes on the wire.
    static constexpr std::size_t minWireSize() {
        std::size_t base = 0;
        if constexpr (baseFirst() && requires { Base::minWireSize(); }) base = Base::minWireSize();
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
