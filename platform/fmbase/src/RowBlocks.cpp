/*
 * Supplies the blocks that bulk row copies are cut from and takes them back when their rows are
 * gone. RowBlockFiller::cut carves rows off its current block and calls take() when the next one
 * does not fit. Rows later subtract their bytes through drop(), and whichever drop reaches zero
 * sends the block to giveBack(), which keeps or frees it. m_lock guards the kept list and the
 * in-use count; blocks are allocated and freed outside it.
 */
#include "RowBlocks.h"

#include <new>
#include <utility>

namespace fmbase {

void RowBlock::drop(uint32_t bytes) noexcept {
    // acq_rel: the rows' last uses happen before the block is cut again.
    if (live.fetch_sub(bytes, std::memory_order_acq_rel) == bytes) owner->giveBack(this);
}

RowBlocks* RowBlocks::create() { return new RowBlocks(); }

RowBlocks::~RowBlocks() = default;

RowBlock* RowBlocks::take() {
    {
        Guard<Mutex> lock(m_lock);
        if (!m_kept.empty()) {
            RowBlock* block = m_kept.back();
            m_kept.pop_back();
            ++m_inUse;
            // Each block in use holds a reference, so `owner` stays valid for a block that comes
            // back after close().
            m_refs.fetch_add(1, std::memory_order_relaxed);
            block->used = RowBlock::kHeader;
            // The filler's own byte: without it, rows destroyed during the fill could take the
            // count to zero and give back a block still being cut.
            block->live.store(1, std::memory_order_relaxed);
            return block;
        }
    }
    void* memory = ::operator new(RowBlock::kBytes);
    auto* block = new (memory) RowBlock();
    block->owner = this;
    block->live.store(1, std::memory_order_relaxed);
    // Locked only after the allocation, so a throw leaves both counts as they were.
    Guard<Mutex> lock(m_lock);
    ++m_inUse;
    m_refs.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void RowBlocks::trim() noexcept {
    std::vector<RowBlock*> kept;
    {
        Guard<Mutex> lock(m_lock);
        kept.swap(m_kept);
    }
    for (RowBlock* block : kept) freeBlock(block);
    // The vector's room goes too: none is kept while no bulk copy needs it.
}

void RowBlocks::close() noexcept {
    std::vector<RowBlock*> kept;
    {
        Guard<Mutex> lock(m_lock);
        m_open = false;
        kept.swap(m_kept);
    }
    for (RowBlock* block : kept) freeBlock(block);
    release();
}

void RowBlocks::giveBack(RowBlock* block) noexcept {
    bool keep = false;
    {
        Guard<Mutex> lock(m_lock);
        // Counted down before the test. With three in use and none kept, the first block back is
        // kept (0 < 2), the second freed (1 < 1 fails), the third freed.
        --m_inUse;
        // At most as many kept as in use: the next bulk copy of the rows
        // that are left takes no more.
        if (m_open && m_kept.size() < m_inUse) {
            try {
                m_kept.push_back(block);
                keep = true;
            } catch (...) {
                // No room to keep it: freed.
            }
        }
    }
    if (!keep) freeBlock(block);
    // Comes last, outside the lock, because it may delete this object and its mutex.
    release();
}

std::size_t RowBlocks::inUse() const noexcept {
    Guard<Mutex> lock(m_lock);
    return m_inUse;
}

std::size_t RowBlocks::kept() const noexcept {
    Guard<Mutex> lock(m_lock);
    return m_kept.size();
}

void RowBlocks::release() noexcept {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void RowBlocks::freeBlock(RowBlock* block) noexcept {
    block->~RowBlock();
    ::operator delete(static_cast<void*>(block));
}

unsigned char* RowBlockFiller::cut(std::size_t size, RowBlock** block, std::size_t* room) {
    // Rounds up to a multiple of 8: 21 becomes 24.
    const std::size_t rounded = (size + RowBlock::kAlign - 1) & ~(RowBlock::kAlign - 1);
    if (rounded > RowBlock::kLargestRow) return nullptr;
    if (m_current == nullptr || m_current->used + rounded > RowBlock::kBytes) {
        // Taken before finish(), so a throw leaves the filler with its current block.
        RowBlock* next = m_blocks->take();
        finish();
        m_current = next;
        m_took = true;
    }
    unsigned char* at = m_current->base() + m_current->used;
    m_current->used += static_cast<uint32_t>(rounded);
    m_current->live.fetch_add(static_cast<uint32_t>(rounded), std::memory_order_relaxed);
    *block = m_current;
    *room = rounded;
    return at;
}

void RowBlockFiller::finish() noexcept {
    // The filler's own byte.
    if (RowBlock* block = std::exchange(m_current, nullptr)) block->drop(1);
}

}  // namespace fmbase
