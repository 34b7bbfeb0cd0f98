#pragma once

// Direct writing: the fast path of a message's marshal. When every field's
// kind can write through a pointer (detail::DirectKind, sox/FieldKinds.h),
// room for the whole message is reserved at once and its bytes are written
// straight into the buffer, or into a string of exactly their size; the
// fields are walked twice, once for the size (which also tells whether every
// value can be encoded) and once for the bytes. sox::Message
// (sox/FieldMessage.h) takes this path where it can and otherwise pushes its
// fields one by one.

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "sox/FieldKinds.h"
#include "sox/PackBuffer.h"

namespace sox::detail {

// These walk the fields of one message type, as Message's own members do
// (sox/FieldMessage.h): their branches are left out of the coverage report
// likewise. GCOVR_EXCL_BR_START

// Whether every field's kind of message D (and of the base whose fields come
// first, which must then be a plain message) can write directly.
template <class D>
constexpr bool writesDirectly() {
    bool base = true;
    if constexpr (D::baseFirst()) {
        using B = typename D::SoxMessageBase;
        if constexpr (PlainMessage<B>)
            base = writesDirectly<B>();
        else
            base = false;
    }
    return base && std::apply(
                       [](const auto&... fl) {
                           return (DirectKind<typename std::decay_t<decltype(fl)>::Wire,
                                              typename std::decay_t<decltype(fl)>::MemberType> &&
                                   ... && true);
                       },
                       D::fields());
}

// The bytes that D's marshalFields writes, written from `out` on, which
// must have room for them (checkedMessageSize); returns the end. Only where
// writesDirectly<D>().
template <class D>
unsigned char* writeMessage(unsigned char* out, const D& self) {
    if constexpr (D::baseFirst()) out = writeMessage<typename D::SoxMessageBase>(out, self);
    std::apply([&](const auto&... fl) { ((out = std::decay_t<decltype(fl)>::Wire::write(out, fl.of(self))), ...); },
               D::fields());
    return out;
}

// The bytes writeMessage writes when every value can be encoded (put would
// throw for none), else kNotEncodable, in one walk over the fields. Only
// where writesDirectly<D>().
template <class D>
std::size_t checkedMessageSize(const D& self) {
    std::size_t n = 0;
    if constexpr (D::baseFirst()) n = checkedMessageSize<typename D::SoxMessageBase>(self);
    std::apply(
        [&](const auto&... fl) {
            (
                [&] {
                    if (n == kNotEncodable) return;
                    const std::size_t k = checkedSizeOf<typename std::decay_t<decltype(fl)>::Wire>(fl.of(self));
                    n = k == kNotEncodable ? k : n + k;
                }(),
                ...);
        },
        D::fields());
    return n;
}

// Room for the whole message made in `buffer` (in whole blocks, as the
// buffer always grows) and its bytes written there; false, with nothing
// written, when a value cannot be encoded (a text too long for its count) or
// there is no memory for the room: the caller then pushes the fields one by
// one, which fails where it always did. Only where writesDirectly<D>().
template <class D>
bool marshalDirectly(PackBuffer& buffer, const D& self) {
    const std::size_t n = checkedMessageSize(self);
    if (n == kNotEncodable || !buffer.reserveFor(n)) return false;
    auto* start = reinterpret_cast<unsigned char*>(buffer.tail());
    buffer.commit(static_cast<std::size_t>(writeMessage(start, self) - start));
    return true;
}

// The bytes of `self` in `out`, a string of exactly their size written in
// one pass, when `self` is a D itself (a class derived from D may marshal
// otherwise), every value can be encoded and the message is smaller than one
// buffer block (a larger one is written into the buffer and copied: zeroing
// a large string first measured slower); else false, `out` untouched. Only
// where writesDirectly<D>().
template <class D>
bool packDirectly(const D& self, std::string& out) {
    if (typeid(self) != typeid(D)) return false;
    const std::size_t n = checkedMessageSize(self);
    if (n >= PackBuffer::kBlockSize) return false;  // kNotEncodable too
    out.resize(n);
    auto* start = reinterpret_cast<unsigned char*>(out.data());
    const std::size_t written = static_cast<std::size_t>(writeMessage(start, self) - start);
    out.resize(written);
    return true;
}

// GCOVR_EXCL_BR_STOP

}  // namespace sox::detail
