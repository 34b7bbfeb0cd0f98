#pragma once

/// \file
/// Direct writing: the fast path of a message's marshal. When every field's
/// kind can write through a pointer (detail::DirectKind, sox/FieldKinds.h),
/// sox::Message (sox/FieldMessage.h) reserves room for the whole message at
/// once and writes its bytes straight into the buffer, or into a string of
/// exactly their size, through the members defined here: the fields are
/// walked twice, once for the size (which also tells whether every value can
/// be encoded) and once for the bytes. Otherwise it pushes its fields one by
/// one. These members are defined inline, as if in the class, so that they
/// inline into marshal and into one another as they would there; they are
/// described where the class declares them (Message::direct,
/// Message::writeFields, Message::checkedWireSize, Message::packExactly).
///
/// FieldMessage.h includes this header; a message's own code never needs to.

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "sox/FieldKinds.h"
#include "sox/FieldMessage.h"
#include "sox/PackBuffer.h"

namespace sox {

// These walk the fields of one message type, as Message's other members do:
// their branches are left out of the coverage report likewise.
// GCOVR_EXCL_BR_START

/// \cond
// The definitions only: the reference shows each member where Message
// declares it.

template <class D, class Base>
constexpr bool Message<D, Base>::direct() {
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

template <class D, class Base>
inline unsigned char* Message<D, Base>::writeFields(unsigned char* out) const {
    if constexpr (baseFirst()) out = Base::writeFields(out);
    const D& self = static_cast<const D&>(*this);
    detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) {
        using W = typename std::decay_t<decltype(f)>::Wire;
        out = W::write(out, f.of(self));
    });
    return out;
}

template <class D, class Base>
inline std::size_t Message<D, Base>::checkedWireSize() const {
    std::size_t n = 0;
    if constexpr (baseFirst()) n = Base::checkedWireSize();
    const D& self = static_cast<const D&>(*this);
    detail::forEachField<D>(detail::kFields<D>, [&](const auto& f) {
        using W = typename std::decay_t<decltype(f)>::Wire;
        if (n == detail::kNotEncodable) return;
        const std::size_t k = detail::checkedSizeOf<W>(f.of(self));
        n = k == detail::kNotEncodable ? k : n + k;
    });
    return n;
}

// A message of a block or more is written into the buffer and copied
// instead: zeroing a large string first measured slower. A class derived
// from D (which may marshal otherwise) goes the usual way.
template <class D, class Base>
inline bool Message<D, Base>::packExactly(std::string& out) const {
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

/// \endcond

// GCOVR_EXCL_BR_STOP

}  // namespace sox
