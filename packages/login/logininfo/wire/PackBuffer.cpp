#include "sox/PackBuffer.h"

#include <cstdlib>
#include <cstring>

PackBuffer::~PackBuffer() { std::free(m_data); }

bool PackBuffer::reserveFor(std::size_t n) {
    const std::size_t freeBytes = m_blocks * kBlockSize - m_size;
    if (freeBytes >= n) return true;

    // Whole blocks, just enough for the bytes that do not fit.
    const std::size_t missing = n - freeBytes;
    const std::size_t more = missing / kBlockSize + (missing % kBlockSize != 0 ? 1 : 0);
    // Compared this way round so that a huge n cannot wrap the sum.
    if (more > kMaxBlocks - m_blocks) return false;
    const std::size_t newBlocks = m_blocks + more;

    char* fresh = static_cast<char*>(std::malloc(newBlocks * kBlockSize));
    if (fresh == nullptr) return false;
    if (m_size != 0) std::memcpy(fresh, m_data, m_size);
    std::free(m_data);
    m_data = fresh;
    m_blocks = newBlocks;
    return true;
}

bool PackBuffer::append(const void* bytes, std::size_t n) {
    if (n == 0) return true;
    if (!reserveFor(n)) return false;
    std::memcpy(m_data + m_size, bytes, n);
    m_size += n;
    return true;
}

bool PackBuffer::resize(std::size_t n) {
    if (n < m_size) return false;
    const std::size_t grow = n - m_size;
    if (grow == 0) return true;
    if (!reserveFor(grow)) return false;
    std::memset(m_data + m_size, 0, grow);
    m_size = n;
    return true;
}
