#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace fmbase {

// Memory for the nodes of one container, taken in blocks of many nodes side
// by side, so that walking the container (in key order, or from a node to
// its neighbour) touches a few megabytes rather than nodes scattered among
// the rows and texts allocated between them. A freed node is reused by the
// next allocation.
//
// Memory goes back as the container shrinks: every node carries the number
// of its block just past its own bytes (in the padding up to the next
// node, which most node sizes leave anyway), and every block counts its
// live nodes. Once fewer than a quarter of the pool's nodes are live and at
// least half of its blocks hold none, the wholly free blocks are given back
// (their nodes taken out of the free list in one walk of it). Each such
// release at least halves the blocks, so its walks cost, over a whole
// shrink, at most about twice the nodes the pool had; a container that
// keeps its size, or shrinks by less than three quarters, never walks. All
// blocks go when the last node does, or with the pool. Not thread-safe: it
// belongs to one container, used under that container's lock.
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // `size` and `align` are those of the one node type the container
    // allocates; any other size goes to operator new.
    void* allocate(std::size_t size, std::size_t align) {
        if (!serves(size, align)) return ::operator new(size);
        if (m_free != nullptr) {
            Free* f = m_free;
            m_free = f->next;
            ++m_live;
            if (m_blocks[blockOf(f)].live++ == 0) --m_emptyBlocks;
            return f;
        }
        if (m_bump == kNone || m_used == kNodesPerBlock) newBlock();
        unsigned char* p = m_blocks[m_bump].cells.get() + m_used * stride();
        const auto index = static_cast<uint32_t>(m_bump);
        std::memcpy(p + tagOffset(), &index, sizeof index);
        ++m_used;
        ++m_live;
        ++m_blocks[m_bump].live;
        return p;
    }

    void deallocate(void* p, std::size_t size, std::size_t align) noexcept {
        if (!serves(size, align)) {
            ::operator delete(p);
            return;
        }
        if (--m_live == 0) {
            // Nothing lives in the blocks any more.
            m_blocks.clear();
            m_blockCount = 0;
            m_emptyBlocks = 0;
            m_free = nullptr;
            m_bump = kNone;
            m_used = 0;
            return;
        }
        m_free = ::new (p) Free{m_free};
        if (--m_blocks[blockOf(p)].live == 0) {
            ++m_emptyBlocks;
            if (m_live * 4 < m_blockCount * kNodesPerBlock && m_emptyBlocks * 2 >= m_blockCount) releaseEmptyBlocks();
        }
    }

    // What the pool holds: blocks, and nodes handed out.
    std::size_t blockCount() const noexcept { return m_blockCount; }
    std::size_t liveNodes() const noexcept { return m_live; }
    static constexpr std::size_t nodesPerBlock() noexcept { return kNodesPerBlock; }

private:
    struct Free {
        Free* next;
    };
    struct Block {
        std::unique_ptr<unsigned char[]> cells;  // null: the slot is unused
        std::size_t live = 0;
    };
    static constexpr std::size_t kNodesPerBlock = 1024;
    static constexpr std::size_t kNone = ~std::size_t{0};
    static constexpr std::size_t kAlign = alignof(std::max_align_t);

    bool serves(std::size_t size, std::size_t align) noexcept {
        if (align > kAlign || size < sizeof(Free)) return false;
        if (m_size == 0) m_size = size;
        return size == m_size;
    }
    // A node's bytes, then its block's number, rounded up to the alignment.
    std::size_t stride() const noexcept { return (m_size + sizeof(uint32_t) + kAlign - 1) / kAlign * kAlign; }
    std::size_t tagOffset() const noexcept { return stride() - sizeof(uint32_t); }
    std::size_t blockOf(const void* node) const noexcept {
        uint32_t index;
        std::memcpy(&index, static_cast<const unsigned char*>(node) + tagOffset(), sizeof index);
        return index;
    }

    void newBlock() {
        // An unused slot (of a block given back) is taken again first, so
        // that the numbers stay small.
        std::size_t slot = 0;
        while (slot < m_blocks.size() && m_blocks[slot].cells) ++slot;
        if (slot == m_blocks.size()) m_blocks.emplace_back();
        // operator new[] of unsigned char is aligned for any fundamental type.
        m_blocks[slot].cells.reset(new unsigned char[kNodesPerBlock * stride()]);
        m_blocks[slot].live = 0;
        ++m_blockCount;
        m_bump = slot;
        m_used = 0;
    }

    // Gives back every block that holds no live node. Allocates nothing.
    void releaseEmptyBlocks() noexcept {
        // Their nodes leave the free list first, while their memory is
        // still there to be read.
        for (Free** link = &m_free; *link != nullptr;) {
            Free* f = *link;
            if (m_blocks[blockOf(f)].live == 0) {
                *link = f->next;
            } else {
                link = &f->next;
            }
        }
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            Block& b = m_blocks[i];
            if (!b.cells || b.live != 0) continue;
            b.cells.reset();
            --m_blockCount;
            if (i == m_bump) m_bump = kNone;
        }
        while (!m_blocks.empty() && !m_blocks.back().cells) m_blocks.pop_back();
        m_emptyBlocks = 0;
    }

    std::vector<Block> m_blocks;
    std::size_t m_blockCount = 0;   // slots with a block
    std::size_t m_emptyBlocks = 0;  // blocks with a block and no live node
    Free* m_free = nullptr;
    std::size_t m_size = 0;
    std::size_t m_bump = kNone;  // the block new nodes are cut from
    std::size_t m_used = 0;      // nodes cut from it so far
    std::size_t m_live = 0;
};

// An allocator over a NodePool. A default-constructed one makes a pool of
// its own, and the pool moves with the container on swap and move, so that
// a container's nodes always go back to the pool they came from.
template <class T>
class PoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    PoolAllocator() : m_pool(std::make_shared<NodePool>()) {}
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) noexcept : m_pool(other.pool()) {}

    T* allocate(std::size_t n) {
        if (n != 1) return std::allocator<T>().allocate(n);
        return static_cast<T*>(m_pool->allocate(sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n != 1) {
            std::allocator<T>().deallocate(p, n);
            return;
        }
        m_pool->deallocate(p, sizeof(T), alignof(T));
    }

    const std::shared_ptr<NodePool>& pool() const noexcept { return m_pool; }

    template <class U>
    bool operator==(const PoolAllocator<U>& other) const noexcept {
        return m_pool == other.pool();
    }

private:
    std::shared_ptr<NodePool> m_pool;
};

}  // namespace fmbase
