#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sox/Export.h"

/// \file
/// PackBuffer, the byte buffer every Pack writes into.

/// A growable byte buffer that takes memory in whole blocks of 16 KiB, never
/// more than 65536 blocks (1 GiB).
///
/// When bytes do not fit, the buffer moves to an allocation of at least twice
/// its block count (never past the limit) or of the blocks the bytes need,
/// whichever is more: n bytes appended a piece at a time take O(log n)
/// allocations and copies in all, and the blocks taken stay under twice the
/// bytes written (or reserved), or are just the whole blocks those bytes
/// need. Should memory for the doubled count not be had, just the blocks
/// needed are tried. Its memory comes from the global operator new (the
/// nothrow form): a failure leaves the buffer as it was and is reported as
/// false, never thrown.
class LINFOWIRE_API PackBuffer {
public:
    static constexpr std::size_t kBlockSize = 16384;  ///< the bytes of one block (16 KiB)
    static constexpr std::size_t kMaxBlocks = 65536;  ///< the most blocks a buffer takes (1 GiB)

    /// An empty buffer; it takes no memory until written.
    PackBuffer() = default;
    PackBuffer(const PackBuffer&) = delete;
    PackBuffer& operator=(const PackBuffer&) = delete;
    virtual ~PackBuffer();

    /// The first byte (null while the buffer has no memory).
    char* data() { return m_data; }
    /// The first byte (null while the buffer has no memory).
    const char* data() const { return m_data; }
    /// The number of bytes written.
    std::size_t size() const { return m_size; }
    /// The number of blocks taken.
    std::size_t blocks() const { return m_blocks; }
    /// The bytes the blocks taken hold: blocks() * kBlockSize.
    std::size_t capacity() const { return m_blocks * kBlockSize; }

    /// Appends n bytes. Returns false, leaving the buffer unchanged, when the
    /// buffer would exceed its limit or memory cannot be had. Inline where the
    /// bytes fit, which is nearly every time. More than a block always goes out
    /// of line, so the inline copy is one the compiler can see is at most a
    /// block long (and a call whose length only the limit refuses, such as
    /// one of the whole limit, never inlines a copy of that length).
    bool append(const void* bytes, std::size_t n) {
        if (n > kBlockSize || n > m_blocks * kBlockSize - m_size) return appendGrowing(bytes, n);
        if (n != 0) {
            std::memcpy(m_data + m_size, bytes, n);
            m_size += n;
        }
        return true;
    }
    /// Grows the size to n (n >= size()), filling the new bytes with 0.
    /// Returns false, leaving the buffer unchanged, when n < size() or the
    /// buffer cannot grow that far.
    bool resize(std::size_t n);
    /// Makes room for n more bytes without changing the size, so that appends
    /// totalling n bytes cannot fail. Returns false, leaving the buffer
    /// unchanged, when the buffer would exceed its limit or memory cannot be
    /// had.
    bool reserveFor(std::size_t n) { return n <= m_blocks * kBlockSize - m_size || reserveGrowing(n); }

    /// For a writer that fills the room reserveFor made directly: the first
    /// free byte, and the count of bytes it filled (at most the free room).
    char* tail() { return m_data + m_size; }
    /// Counts n bytes filled at tail() as written.
    void commit(std::size_t n) { m_size += n; }

private:
    /// The two calls above when the bytes do not fit (appendGrowing also
    /// takes more than a block that fits).
    bool appendGrowing(const void* bytes, std::size_t n);
    bool reserveGrowing(std::size_t n);

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_blocks = 0;
};
