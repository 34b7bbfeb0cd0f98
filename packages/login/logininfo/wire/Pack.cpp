#include "sox/Pack.h"

#include <cstdint>
#include <limits>

#include "sox/PacketError.h"

namespace sox {

namespace {

[[noreturn]] void appendOverflow() { throw PackError("append buffer overflow"); }

// Appends straight to the buffer (rather than through push_bytes) so that
// each push makes one call into the buffer.
inline void append(PackBuffer& buffer, const void* p, std::size_t n) {
    if (!buffer.append(p, n)) appendOverflow();
}

}  // namespace

Pack::Pack(PackBuffer& buffer, std::size_t offset) : m_buffer(buffer), m_start(0) {
    const std::size_t size = buffer.size();
    if (offset > std::numeric_limits<std::size_t>::max() - size || !buffer.resize(size + offset)) {
        throw PackError("resize buffer overflow");
    }
    m_start = size + offset;
}

// Each integer is encoded into a local array first and appended in one step,
// so that a failure appends none of its bytes.

Pack& Pack::push_uint16(uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    append(m_buffer, b, sizeof b);
    return *this;
}

Pack& Pack::push_uint32(uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    append(m_buffer, b, sizeof b);
    return *this;
}

Pack& Pack::push_uint64(uint64_t v) {
    unsigned char b[8];
    for (unsigned i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    append(m_buffer, b, sizeof b);
    return *this;
}

Pack& Pack::push_bytes(const void* p, std::size_t n) {
    append(m_buffer, p, n);
    return *this;
}

Pack& Pack::push_varstr(const void* p, std::size_t n) {
    if (n > 0xFFFF) throw PackError("push_varstr: varstr too big");
    // Room for the count and the bytes together, so that neither half is
    // written when the other cannot be.
    if (!m_buffer.reserveFor(2 + n)) appendOverflow();
    const auto count = static_cast<uint16_t>(n);
    const unsigned char b[2] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8)};
    append(m_buffer, b, sizeof b);
    append(m_buffer, p, n);
    return *this;
}

Pack& Pack::push_varstr32(const void* p, std::size_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) throw PackError("push_varstr32: varstr32 too big");
    if (!m_buffer.reserveFor(4 + n)) appendOverflow();
    push_uint32(static_cast<uint32_t>(n));
    append(m_buffer, p, n);
    return *this;
}

}  // namespace sox
