/*
 * The checked, out-of-line side of packing: failures to find room or to fit a length become
 * PackError.
 */
#include "sox/Pack.h"

#include <cstdint>
#include <limits>

#include "sox/PacketError.h"

namespace sox {

void Pack::appendOverflow() { throw PackError("append buffer overflow"); }

void Pack::varstrTooBig() { throw PackError("push_varstr: varstr too big"); }

Pack::Pack(PackBuffer& buffer, std::size_t offset) : m_buffer(buffer), m_start(0) {
    const std::size_t size = buffer.size();
    // The first test keeps size + offset from wrapping. With 10 bytes present and offset 4, the
    // pack starts at 14.
    if (offset > std::numeric_limits<std::size_t>::max() - size || !buffer.resize(size + offset)) {
        throw PackError("resize buffer overflow");
    }
    m_start = size + offset;
}

Pack& Pack::push_varstr32(const void* p, std::size_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) throw PackError("push_varstr32: varstr32 too big");
    // Room for prefix and bytes is reserved together, so a failure leaves no lone length behind.
    if (!m_buffer.reserveFor(4 + n)) appendOverflow();
    push_uint32(static_cast<uint32_t>(n));
    return push_bytes(p, n);
}

}  // namespace sox
