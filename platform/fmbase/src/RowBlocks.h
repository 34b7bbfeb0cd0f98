#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Lock.h"

namespace fmbase {

class RowBlocks;

// A block of memory that row records (RowData) are cut from one after
// another, for the rows that a table copies in bulk: when a user interface
// holds the rows of a table (a snapshot) while a sync writes every one of
// them, each written row is copied first, and a block of a few hundred rows
// costs one allocation where a row each cost one.
//
// The block counts the bytes of its rows not yet destroyed (and one byte
// more while a table fills it); the row that takes the count to zero gives
// the block back to its RowBlocks, from whatever thread drops the row. Each
// row's bytes are zeroed when it is destroyed, so a block given back holds
// nothing of what its rows held.
struct RowBlock {
    // The bytes of a block, its header included.
    static constexpr std::size_t kBytes = std::size_t{256} << 10;
    static constexpr std::size_t kHeader = 16;
    // Rows are cut at multiples of this from the block's start.
    static constexpr std::size_t kAlign = 8;
    // A larger row gets an allocation of its own.
    static constexpr std::size_t kLargestRow = 4096;

    std::atomic<uint32_t> live{0};
    uint32_t used = kHeader;  // bytes cut so far, the header's included
    RowBlocks* owner = nullptr;

    unsigned char* base() noexcept { return reinterpret_cast<unsigned char*>(this); }
    // Drops `bytes` of live rows; the last gives the block back.
    void drop(uint32_t bytes) noexcept;
    // Whether fewer than a quarter of the bytes cut are still in rows.
    bool sparse() const noexcept { return std::size_t{live.load(std::memory_order_relaxed)} * 4 < used; }
};

static_assert(sizeof(RowBlock) <= RowBlock::kHeader);

// The blocks of one table: the ones given back are kept for the table's next
// bulk copy (a list view holding the rows sync after sync copies them every
// time, into the same memory, with no new page to fault in), at most as many
// as are in use; a bulk write that needs no block frees them. Shared by the
// table and every block it took: it goes when the table has closed it and
// the last block came back.
class RowBlocks {
public:
    static RowBlocks* create();

    // A block to fill, empty (the table's side, under its lock). Throws
    // std::bad_alloc.
    RowBlock* take();
    // Frees the blocks kept (the table's side).
    void trim() noexcept;
    // The table is gone: the blocks kept are freed, and so is every block
    // given back from now on; drops the table's hold.
    void close() noexcept;
    // A block none of whose rows is left (any thread).
    void giveBack(RowBlock* block) noexcept;

    // How many blocks are in use and kept (for the tests).
    std::size_t inUse() const noexcept;
    std::size_t kept() const noexcept;

    RowBlocks(const RowBlocks&) = delete;
    RowBlocks& operator=(const RowBlocks&) = delete;

private:
    RowBlocks() = default;
    ~RowBlocks();
    void release() noexcept;
    static void freeBlock(RowBlock* block) noexcept;

    mutable Mutex m_lock;
    std::vector<RowBlock*> m_kept FM_GUARDED_BY(m_lock);
    std::size_t m_inUse FM_GUARDED_BY(m_lock) = 0;
    bool m_open FM_GUARDED_BY(m_lock) = true;
    // The table's hold and one for each block in use.
    std::atomic<std::size_t> m_refs{1};
};

// Cuts rows from a table's blocks during one bulk write: the block being
// filled is held until finish(), which the end of the write calls.
class RowBlockFiller {
public:
    explicit RowBlockFiller(RowBlocks* blocks) noexcept : m_blocks(blocks) {}
    ~RowBlockFiller() { finish(); }
    RowBlockFiller(const RowBlockFiller&) = delete;
    RowBlockFiller& operator=(const RowBlockFiller&) = delete;

    // Room for a row of `size` bytes (rounded up to kAlign, which `*room`
    // is set to): its address, with `*block` its block; null when the row
    // is too large for a block. Throws std::bad_alloc (a new block).
    unsigned char* cut(std::size_t size, RowBlock** block, std::size_t* room);
    // Whether `block` is the one being filled.
    bool filling(const RowBlock* block) const noexcept { return block == m_current; }
    // Whether new rows are cut from blocks too: while a block is being
    // filled (rows are being copied), or once the write expects copies.
    bool active() const noexcept { return m_current != nullptr || m_expectCopies; }
    void expectCopies() noexcept { m_expectCopies = true; }
    // Whether any block was taken.
    bool tookAny() const noexcept { return m_took; }
    // Lets go of the block being filled.
    void finish() noexcept;

private:
    RowBlocks* m_blocks;
    RowBlock* m_current = nullptr;
    bool m_took = false;
    bool m_expectCopies = false;
};

}  // namespace fmbase
