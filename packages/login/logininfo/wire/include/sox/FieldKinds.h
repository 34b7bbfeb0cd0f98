#pragma once

/// \file
/// The wire kinds of a field: each names how a member travels (its width, its
/// count, what follows the count) and offers, for the member types it suits,
/// \code{.unparsed}
///   put(Pack&, m) / get(Unpack&, m)        marshal and unmarshal the member
///   size(m)                                the bytes put writes
///   write(out, m)                          the same bytes through a pointer
///                                          (sox/FieldDirect.h)
///   checkedSize(m)                         size(m), or detail::kNotEncodable
///                                          where put would refuse the value
///                                          (only a kind that can refuse one)
///   value(m) / assign(m, Value)            the member in a value tree
/// \endcode
/// and kMinSize, the least number of bytes it takes on the wire. A message
/// names a kind for each of its fields (sox/FieldMessage.h).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sox/Coding.h"
#include "sox/Export.h"
#include "sox/Marshallable.h"
#include "sox/Pack.h"
#include "sox/PacketError.h"
#include "sox/Unpack.h"
#include "sox/Value.h"

namespace sox {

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

/// A message that declares its fields (sox/FieldMessage.h).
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

// Direct writing (sox/FieldDirect.h): once room for a whole message is
// reserved, its fields are written through a pointer held in a register
// rather than appended one by one (each append stores the buffer's size back
// to memory, since the bytes it writes could alias it). Every kind that can
// write so offers
//   unsigned char* write(unsigned char* out, const M& m)   the bytes of put
// A message writes directly when all its fields' kinds do.
template <class W, class M>
concept DirectKind = requires(unsigned char* out, const M& m) {
    { W::write(out, m) } -> std::same_as<unsigned char*>;
};

// A decoded text into its member. A text longer than the member can hold
// is built anew in the member's place (one allocation and one copy, which
// assign's general path takes longer over; building it aside and moving it
// in stores the new string's words on the stack and reads them back at
// once, which stalls); one that fits is copied over the old value, keeping
// its memory. An allocation that fails leaves the member empty.
//
// Flattened: the string's own calls are inlined into it in every file that
// includes it. Otherwise which file's copy the linker keeps decides whether
// the copy within the capacity is inline or a call to the string's general
// replace, and that call made a reused favourite-list decode 40% slower.
[[gnu::flatten]] inline void assignText(std::string& m, std::string_view s) {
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
// kNotEncodable, in one walk (a map or vector walks its entries once). A
// kind that can refuse a value (a text too long for its count, a list too
// long for its count) tells so with checkedSize; one that cannot (a number,
// a flag) writes every value, in size(m) bytes.
template <class W, class M>
std::size_t checkedSizeOf(const M& m) {
    if constexpr (requires { W::checkedSize(m); })
        return W::checkedSize(m);
    else
        return W::size(m);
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

/// An unsigned number of W's width, little-endian. Any integer or enum member
/// suits: it is written at W's width and read back into the member's type.
template <class W>
struct UInt {
    /// The number's type on the wire.
    using Width = W;
    /// The least number of bytes the kind takes on the wire.
    static constexpr std::size_t kMinSize = sizeof(W);
    /// The bytes put writes for `m`.
    template <class M>
    static constexpr std::size_t size(const M&) {
        return sizeof(W);
    }
    /// Writes the bytes of put for `m` from `out` on, which has room for them; returns the end.
    template <class M>
    static unsigned char* write(unsigned char* out, const M& m) {
        return detail::writeUint<W>(out, static_cast<W>(m));
    }
    /// Appends `m`; throws PackError as Pack does.
    template <class M>
    static void put(Pack& p, const M& m) {
        detail::pushUint<W>(p, static_cast<W>(m));
    }
    /// Reads `m` from the bytes; throws UnpackError when they do not hold it.
    template <class M>
    static void get(Unpack& u, M& m) {
        m = static_cast<M>(detail::popUint<W>(u));
    }
    /// `m` in a value tree.
    template <class M>
    static Value value(const M& m) {
        return Value::ofNumber(static_cast<uint64_t>(m));
    }
    /// Sets `m` from a value tree; throws std::invalid_argument ("expected ...") when the value does not fit the kind.
    template <class M>
    static void assign(M& m, const Value& v) {
        detail::expect(v, Value::Type::Number, "a number");
        if (v.number > std::numeric_limits<W>::max()) detail::badValue("a number that fits the field");
        m = static_cast<M>(v.number);
    }
};

using U8 = UInt<uint8_t>;    ///< one byte
using U16 = UInt<uint16_t>;  ///< two bytes, little-endian
using U32 = UInt<uint32_t>;  ///< four bytes, little-endian
using U64 = UInt<uint64_t>;  ///< eight bytes, little-endian

/// One byte: 1 for true, 0 for false; any non-zero byte reads as true.
struct Bool {
    /// The least number of bytes the kind takes on the wire.
    static constexpr std::size_t kMinSize = 1;
    /// The bytes put writes for `m`.
    template <class M>
    static constexpr std::size_t size(const M&) {
        return 1;
    }
    /// Writes the bytes of put for `m` from `out` on, which has room for them; returns the end.
    static unsigned char* write(unsigned char* out, bool m) {
        *out = m ? 1 : 0;
        return out + 1;
    }
    /// Appends `m`; throws PackError as Pack does.
    static void put(Pack& p, bool m) { p.push_bool(m); }
    /// Reads `m` from the bytes; throws UnpackError when they do not hold it.
    template <class M>
    static void get(Unpack& u, M& m) {
        m = static_cast<M>(u.pop_bool());
    }
    /// `m` in a value tree.
    template <class M>
    static Value value(const M& m) {
        return Value::ofBool(m != 0);
    }
    /// Sets `m` from a value tree; throws std::invalid_argument ("expected ...") when the value does not fit the kind.
    template <class M>
    static void assign(M& m, const Value& v) {
        if (v.type == Value::Type::Number && v.number <= 1) {
            m = static_cast<M>(v.number != 0);
            return;
        }
        m = static_cast<M>(detail::expect(v, Value::Type::Bool, "true or false").flag);
    }
};

/// varstr: uint16 byte count, then the bytes.
struct Str {
    /// The least number of bytes the kind takes on the wire.
    static constexpr std::size_t kMinSize = 2;
    /// The bytes put writes for `m`.
    static std::size_t size(const std::string& m) { return 2 + m.size(); }
    /// Writes the bytes of put for `m` from `out` on, which has room for them; returns the end.
    static unsigned char* write(unsigned char* out, const std::string& m) {
        out = detail::writeUint<uint16_t>(out, static_cast<uint16_t>(m.size()));
        return detail::writeBytes(out, m.data(), m.size());
    }
    /// size(m), or detail::kNotEncodable where put would refuse the value.
    static std::size_t checkedSize(const std::string& m) {
        return m.size() <= 0xFFFF ? size(m) : detail::kNotEncodable;
    }
    /// Appends `m`; throws PackError as Pack does.
    static void put(Pack& p, const std::string& m) { p.push_varstr(m.data(), m.size()); }
    /// Reads `m` from the bytes; throws UnpackError when they do not hold it.
    static void get(Unpack& u, std::string& m) { detail::assignText(m, u.pop_varstr()); }
    /// `m` in a value tree.
    static Value value(const std::string& m) {
        ValueBudget::charge(m.size());
        return Value::ofBytes(m);
    }
    /// Sets `m` from a value tree; throws std::invalid_argument ("expected ...") when the value does not fit the kind.
    static void assign(std::string& m, const Value& v) { m = detail::expect(v, Value::Type::Bytes, "a string").bytes; }
};

/// varstr32: uint32 byte count, then the bytes.
struct Str32 {
    /// The least number of bytes the kind takes on the wire.
    static constexpr std::size_t kMinSize = 4;
    /// The bytes put writes for `m`.
    static std::size_t size(const std::string& m) { return 4 + m.size(); }
    /// Writes the bytes of put for `m` from `out` on, which has room for them; returns the end.
    static unsigned char* write(unsigned char* out, const std::string& m) {
        out = detail::writeUint<uint32_t>(out, static_cast<uint32_t>(m.size()));
        return detail::writeBytes(out, m.data(), m.size());
    }
    /// size(m), or detail::kNotEncodable where put would refuse the value.
    static std::size_t checkedSize(const std::string& m) {
        return m.size() <= std::numeric_limits<uint32_t>::max() ? size(m) : detail::kNotEncodable;
    }
    /// Appends `m`; throws PackError as Pack does.
    static void put(Pack& p, const std::string& m) { p.push_varstr32(m.data(), m.size()); }
    /// Reads `m` from the bytes; throws UnpackError when they do not hold it.
    static void get(Unpack& u, std::string& m) { detail::assignText(m, u.pop_varstr32()); }
    /// `m` in a value tree.
    static Value value(const std::string& m) {
        ValueBudget::charge(m.size());
        return Value::ofBytes(m);
    }
    /// Sets `m` from a value tree; throws std::invalid_argument ("expected ...") when the value does not fit the kind.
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

/// A nested message, inline, with no count or length before it.
struct Msg {
    /// The least number of bytes the kind takes on the wire.
    static constexpr std::size_t kMinSize = 0;
    /// The least number of bytes the message M takes on the wire (its minWireSize, or 0 when it cannot tell).
    template <class M>
    static constexpr std::size_t minSizeOf() {
        if constexpr (requires { M::minWireSize(); })
            return M::minWireSize();
        else
            return 0;
    }
    /// Appends `m`; throws PackError as Pack does.
    template <class M>
    static void put(Pack& p, const M& m) {
        if constexpr (detail::PlainMessage<M>)
            m.marshalFields(p);
        else
            static_cast<const Marshallable&>(m).marshal(p);
    }
    /// Reads `m` from the bytes; throws UnpackError when they do not hold it.
    template <class M>
    static void get(Unpack& u, M& m) {
        if constexpr (detail::PlainMessage<M>)
            m.unmarshalFields(u);
        else
            static_cast<Marshallable&>(m).unmarshal(u);
    }
    /// The bytes put writes for `m`.
    template <class M>
    static std::size_t size(const M& m) {
        if constexpr (detail::PlainMessage<M>)
            return m.wireSize();
        else
            return 0;
    }
    /// Writes the bytes of put for `m` from `out` on, which has room for them; returns the end.
    template <class M>
    requires(detail::PlainMessage<M>&& M::direct()) static unsigned char* write(unsigned char* out, const M& m) {
        return m.writeFields(out);
    }
    /// size(m), or detail::kNotEncodable where put would refuse the value.
    template <class M>
    requires(detail::PlainMessage<M>&& M::direct()) static std::size_t checkedSize(const M& m) {
        return m.checkedWireSize();
    }
    /// The member in a value tree. A plain message is shown and set without
    /// the virtual call, so that a message's own base part (baseField) is
    /// shown as that base.
    template <class M>
    static Value value(const M& m) {
        if constexpr (detail::PlainMessage<M>)
            return m.M::toValue();
        else
            return static_cast<const Marshallable&>(m).toValue();
    }
    /// Sets `m` from a value tree; throws std::invalid_argument ("expected ...") when the value does not fit the kind.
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
// not to. Whether a message does is told where messages are
// (sox/FieldMessage.h).
template <class D>
constexpr bool messageOverwrites();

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

/// uint32 element count, then each element as E.
template <class E>
struct Vec {
    /// The least number of bytes the kind takes on the wire.
    static constexpr std::size_t kMinSize = 4;
    /// Appends `m`; throws PackError as Pack does.
    template <class T>
    static void put(Pack& p, const std::vector<T>& m) {
        p.push_uint32(static_cast<uint32_t>(m.size()));
        for (const T& e : m) E::put(p, e);
    }
    /// Reads `m` from the bytes; throws UnpackError when they do not hold it.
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
    /// The bytes put writes for `m`.
    template <class T>
    static std::size_t size(const std::vector<T>& m) {
        std::size_t n = 4;
        for (const T& e : m) n += detail::sizeOf<E>(e);
        return n;
    }
    /// Writes the bytes of put for `m` from `out` on, which has room for them; returns the end.
    template <class T>
    requires detail::DirectKind<E, T>
    static unsigned char* write(unsigned char* out, const std::vector<T>& m) {
        out = detail::writeUint<uint32_t>(out, static_cast<uint32_t>(m.size()));
        for (const T& e : m) out = E::write(out, e);
        return out;
    }
    /// size(m), or detail::kNotEncodable where put would refuse the value.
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
    /// `m` in a value tree.
    template <class T>
    static Value value(const std::vector<T>& m) {
        ValueBudget::chargeSlots(m.size(), sizeof(Value));
        Value v = Value::list();
        v.items.reserve(m.size());
        for (const T& e : m) v.items.push_back(E::value(e));
        return v;
    }
    /// Sets `m` from a value tree; throws std::invalid_argument ("expected ...") when the value does not fit the kind.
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

/// What a map does with a key that occurs again on the wire.
enum class Repeat {
    LastWins,   ///< the later entry replaces the earlier one
    FirstWins,  ///< the earlier entry stays, the later one is dropped
};

/// uint32 count, then for each entry in ascending key order the key as K and
/// the value as V.
template <class K, class V, Repeat R = Repeat::LastWins>
struct Map {
    /// The least number of bytes the kind takes on the wire.
    static constexpr std::size_t kMinSize = 4;
    /// The bytes put writes for `m`.
    template <class MK, class MV, class C, class A>
    static std::size_t size(const std::map<MK, MV, C, A>& m) {
        std::size_t n = 4;
        for (const auto& [k, val] : m) n += detail::sizeOf<K>(k) + detail::sizeOf<V>(val);
        return n;
    }
    /// Writes the bytes of put for `m` from `out` on, which has room for them; returns the end.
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
    /// size(m), or detail::kNotEncodable where put would refuse the value.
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
    /// Appends `m`; throws PackError as Pack does.
    template <class MK, class MV, class C, class A>
    static void put(Pack& p, const std::map<MK, MV, C, A>& m) {
        p.push_uint32(static_cast<uint32_t>(m.size()));
        for (const auto& [k, val] : m) {
            K::put(p, k);
            V::put(p, val);
        }
    }
    /// Reads `m` from the bytes; throws UnpackError when they do not hold it.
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
    /// `m` in a value tree.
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
    /// Sets `m` from a value tree; throws std::invalid_argument ("expected ...") when the value does not fit the kind.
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

}  // namespace sox
