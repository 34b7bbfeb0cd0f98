#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sox/Coding.h"
#include "sox/Export.h"
#include "sox/PackBuffer.h"

/// \file
/// sox::Pack, the writer of the wire's encodings.

namespace sox {

/// Appends little-endian encodings to a PackBuffer. The packed message is the
/// bytes from the start offset to the buffer's end. Every failure throws
/// PackError and appends nothing.
class LINFOWIRE_API Pack {
public:
    /// start = buffer size + offset; the buffer grows to it, zero-filled.
    explicit Pack(PackBuffer& buffer, std::size_t offset = 0);

    /// Appends one byte. Each integer is encoded into a local array first and
    /// appended in one step, so that a failure appends none of its bytes.
    /// Inline, so that a message's fields are written without a call per
    /// field.
    Pack& push_uint8(uint8_t v) { return push_bytes(&v, 1); }
    /// Appends a uint16, little-endian.
    Pack& push_uint16(uint16_t v) {
        unsigned char b[2];
        coding::encodeFixed16(b, v);
        return push_bytes(b, sizeof b);
    }
    /// Appends a uint32, little-endian.
    Pack& push_uint32(uint32_t v) {
        unsigned char b[4];
        coding::encodeFixed32(b, v);
        return push_bytes(b, sizeof b);
    }
    /// Appends a uint64, little-endian.
    Pack& push_uint64(uint64_t v) {
        unsigned char b[8];
        coding::encodeFixed64(b, v);
        return push_bytes(b, sizeof b);
    }
    /// Appends a bool as one byte, 1 or 0.
    Pack& push_bool(bool v) { return push_uint8(v ? 1 : 0); }
    /// Appends n bytes as they are.
    Pack& push_bytes(const void* p, std::size_t n) {
        if (!m_buffer.append(p, n)) appendOverflow();
        return *this;
    }
    /// uint16 count then the bytes; n must be below 65536.
    Pack& push_varstr(const void* p, std::size_t n) {
        if (n > 0xFFFF) varstrTooBig();
        // Room for the count and the bytes together, so that neither half is
        // written when the other cannot be.
        if (!m_buffer.reserveFor(2 + n)) appendOverflow();
        push_uint16(static_cast<uint16_t>(n));
        return push_bytes(p, n);
    }
    /// push_varstr of the bytes of `s`.
    Pack& push_varstr(std::string_view s) { return push_varstr(s.data(), s.size()); }
    /// uint32 count then the bytes.
    Pack& push_varstr32(const void* p, std::size_t n);
    /// push_varstr32 of the bytes of `s`.
    Pack& push_varstr32(std::string_view s) { return push_varstr32(s.data(), s.size()); }

    /// The packed bytes so far (from the start offset on).
    const char* data() const { return m_buffer.data() + m_start; }
    /// The number of packed bytes so far.
    std::size_t size() const { return m_buffer.size() - m_start; }
    /// A copy of the packed bytes.
    std::string str() const { return std::string(data(), size()); }
    /// The buffer written into.
    PackBuffer& buffer() { return m_buffer; }

private:
    /// Throw PackError "append buffer overflow" and "push_varstr: varstr too big".
    [[noreturn]] static void appendOverflow();
    [[noreturn]] static void varstrTooBig();

    PackBuffer& m_buffer;
    std::size_t m_start;
};

}  // namespace sox
