#include "sox/PackBuffer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Moves the used bytes to a larger allocation with room for n more bytes:
// the block count grows by just enough whole blocks for the bytes that do not
// fit. Leaves everything unchanged and returns false when the count would
// pass the limit or memory cannot be had. Kept out of the member functions so
// that their common path, where the bytes fit, stays a few instructions.
[[gnu::noinline, gnu::cold]] bool grow(char*& data, std::size_t size, std::size_t& blocks, std::size_t n) {
    const std::size_t freeBytes = blocks * PackBuffer::kBlockSize - size;
    const std::size_t missing = n - freeBytes;
    const std::size_t more = missing / PackBuffer::kBlockSize + (missing % PackBuffer::kBlockSize != 0 ? 1 : 0);
    // Compared this way round so that a huge n cannot wrap the sum.
    if (more > PackBuffer::kMaxBlocks - blocks) return false;
    const std::size_t newBlocks = blocks + more;

    char* fresh = static_cast<char*>(std::malloc(newBlocks * PackBuffer::kBlockSize));
    if (fresh == nullptr) return false;
    if (size != 0) std::memcpy(fresh, data, size);
    std::free(data);
    data = fresh;
    blocks = newBlocks;
    return true;
}

}  // namespace

PackBuffer::~PackBuffer() { std::free(m_data); }

bool PackBuffer::reserveGrowing(std::size_t n) { return grow(m_data, m_size, m_blocks, n); }

bool PackBuffer::appendGrowing(const void* bytes, std::size_t n) {
    if (n > m_blocks * kBlockSize - m_size && !grow(m_data, m_size, m_blocks, n)) return false;
    std::memcpy(m_data + m_size, bytes, n);
    m_size += n;
    return true;
}

bool PackBuffer::resize(std::size_t n) {
    if (n < m_size) return false;
    const std::size_t more = n - m_size;
    if (more == 0) return true;
    if (more > m_blocks * kBlockSize - m_size && !grow(m_data, m_size, m_blocks, more)) return false;
    std::memset(m_data + m_size, 0, more);
    m_size = n;
    return true;
}
