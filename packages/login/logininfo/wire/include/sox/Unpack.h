#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sox/Coding.h"
#include "sox/Export.h"
#include "sox/PacketError.h"

/// \file
/// sox::Unpack, the reader of the wire's encodings.

namespace sox {

/// Throws UnpackError(what); out of line, so that every pop stays small
/// enough to inline.
[[noreturn, gnu::cold]] LINFOWIRE_API void throwUnpackError(const char* what);

/// Reads little-endian encodings from bytes it does not own. Every pop checks
/// the bytes it needs against remaining() first; when too few remain it throws
/// UnpackError and consumes nothing. The pops are always inlined, so that a
/// message's decode is one straight run of loads and checks.
class Unpack {
public:
    /// A reader of the `size` bytes at `data`, which must outlive it.
    Unpack(const void* data, std::size_t size) : m_p(static_cast<const unsigned char*>(data)), m_remaining(size) {}

    /// The number of bytes not read yet.
    std::size_t remaining() const { return m_remaining; }
    /// The next byte not read yet.
    const char* data() const { return reinterpret_cast<const char*>(m_p); }
    /// True when every byte has been read.
    bool empty() const { return m_remaining == 0; }

    /// Reads one byte.
    [[gnu::always_inline]] uint8_t pop_uint8() {
        need(1, "pop_uint8: not enough data");
        uint8_t v = m_p[0];
        skip(1);
        return v;
    }
    /// Reads a little-endian uint16.
    [[gnu::always_inline]] uint16_t pop_uint16() {
        need(2, "pop_uint16: not enough data");
        uint16_t v = coding::decodeFixed16(m_p);
        skip(2);
        return v;
    }
    /// Reads a little-endian uint32.
    [[gnu::always_inline]] uint32_t pop_uint32() {
        need(4, "pop_uint32: not enough data");
        uint32_t v = coding::decodeFixed32(m_p);
        skip(4);
        return v;
    }
    /// Reads a little-endian uint64.
    [[gnu::always_inline]] uint64_t pop_uint64() {
        need(8, "pop_uint64: not enough data");
        uint64_t v = coding::decodeFixed64(m_p);
        skip(8);
        return v;
    }
    /// Reads a byte as a bool: anything but 0 is true.
    [[gnu::always_inline]] bool pop_bool() { return pop_uint8() != 0; }
    /// A pointer to the next n bytes inside the input; they are skipped.
    [[gnu::always_inline]] const char* pop_fetch_ptr(std::size_t n) {
        need(n, "pop_fetch_ptr: not enough data");
        const char* p = data();
        skip(n);
        return p;
    }
    /// uint16 count, then that many bytes. Both steps run on a copy that is
    /// adopted only when both succeed, so a count without its bytes consumes
    /// nothing either.
    [[gnu::always_inline]] std::string_view pop_varstr() {
        Unpack probe = *this;
        std::size_t n = probe.pop_uint16();
        const char* p = probe.pop_fetch_ptr(n);
        *this = probe;
        return std::string_view(p, n);
    }
    /// uint32 count, then that many bytes; consumes nothing on failure.
    [[gnu::always_inline]] std::string_view pop_varstr32() {
        Unpack probe = *this;
        std::size_t n = probe.pop_uint32();
        const char* p = probe.pop_fetch_ptr(n);
        *this = probe;
        return std::string_view(p, n);
    }

    /// For a decoder that checks a run of fields at once: the next bytes,
    /// which it reads only as far as it checked remaining(), and skipping n
    /// of them, which must not be more than remaining().
    const unsigned char* cursor() const { return m_p; }
    /// Skips n bytes the caller checked against remaining().
    [[gnu::always_inline]] void skipChecked(std::size_t n) { skip(n); }

private:
    [[gnu::always_inline]] void need(std::size_t n, const char* what) const {
        if (n > m_remaining) [[unlikely]]
            throwUnpackError(what);
    }
    [[gnu::always_inline]] void skip(std::size_t n) {
        m_p += n;
        m_remaining -= n;
    }

    const unsigned char* m_p;
    std::size_t m_remaining;
};

}  // namespace sox
