#pragma once

#include <cstddef>
#include <cstdint>

#include "sox/Export.h"

// A growable byte buffer that takes memory in whole blocks of 16 KiB, never
// more than 65536 blocks (1 GiB).
class LINFOWIRE_API PackBuffer {
public:
    static constexpr std::size_t kBlockSize = 16384;
    static constexpr std::size_t kMaxBlocks = 65536;

    PackBuffer() = default;
    PackBuffer(const PackBuffer&) = delete;
    PackBuffer& operator=(const PackBuffer&) = delete;
    virtual ~PackBuffer();

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t blocks() const { return m_blocks; }
    std::size_t capacity() const { return m_blocks * kBlockSize; }

    // Appends n bytes. Returns false, leaving the buffer unchanged, when the
    // buffer would exceed its limit or memory cannot be had.
    bool append(const void* bytes, std::size_t n);
    // Grows the size to n (n >= size()), filling the new bytes with 0.
    // Returns false, leaving the buffer unchanged, when n < size() or the
    // buffer cannot grow that far.
    bool resize(std::size_t n);
    // Makes room for n more bytes without changing the size, so that appends
    // totalling n bytes cannot fail. Returns false, leaving the buffer
    // unchanged, when the buffer would exceed its limit or memory cannot be
    // had.
    bool reserveFor(std::size_t n);

private:

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_blocks = 0;
};
