#include "sox/PackBuffer.h"

#include <cstring>
#include <new>

namespace {

// The memory of `blocks` blocks, or null when it cannot be had.
char* take(std::size_t blocks) {
    const std::size_t bytes = blocks * PackBuffer::kBlockSize;
    return static_cast<char*>(::operator new(bytes, std::nothrow));
}

// Moves the used bytes to a larger allocation with room for n more bytes.
// The block count at least doubles (up to the limit), so that bytes appended
// a piece at a time are moved O(log n) times in all rather than once a block;
// should memory for the doubled count not be had, just enough whole blocks
// for the bytes that do not fit are tried. Leaves everything unchanged and
// returns false when the count would pass the limit or memory cannot be had.
// The memory comes from the global operator new (its nothrow form), as every
// other allocation of the library does. Kept out of the member functions so
// that their common path, where the bytes fit, stays a few instructions.
[[gnu::noinline, gnu::cold]] bool grow(char*& data, std::size_t size, std::size_t& blocks, std::size_t n) {
    const std::size_t freeBytes = blocks * PackBuffer::kBlockSize - size;
    const std::size_t missing = n - freeBytes;
    const std::size_t more = missing / PackBuffer::kBlockSize + (missing % PackBuffer::kBlockSize != 0 ? 1 : 0);
    // Compared this way round so that a huge n cannot wrap the sum.
    if (more > PackBuffer::kMaxBlocks - blocks) return false;
    const std::size_t needed = blocks + more;
    // blocks <= kMaxBlocks, so the double cannot wrap.
    const std::size_t doubled = blocks * 2 < PackBuffer::kMaxBlocks ? blocks * 2 : PackBuffer::kMaxBlocks;
    std::size_t newBlocks = doubled > needed ? doubled : needed;

    char* fresh = take(newBlocks);
    if (fresh == nullptr && newBlocks != needed) {
        newBlocks = needed;
        fresh = take(newBlocks);
    }
    if (fresh == nullptr) return false;
    if (size != 0) std::memcpy(fresh, data, size);
    ::operator delete(data);
    data = fresh;
    blocks = newBlocks;
    return true;
}

}  // namespace

PackBuffer::~PackBuffer() { ::operator delete(m_data); }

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
