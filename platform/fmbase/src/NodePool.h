#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace fmbase {

// Memory for the nodes of one container, taken in blocks of many nodes side
// by side, so that walking the container (in key order, or from a node to
// its neighbour) touches a few megabytes rather than nodes scattered among
// the rows and texts allocated between them. A freed node is reused by the
// next allocation; the blocks go back when the last node does, or with the
// pool. Not thread-safe: it belongs to one container, used under that
// container's lock.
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
            return f;
        }
        if (m_blocks.empty() || m_used == kNodesPerBlock) {
            m_blocks.push_back(std::make_unique<Cell[]>(kNodesPerBlock * cellsPerNode()));
            m_used = 0;
        }
        void* p = m_blocks.back().get() + m_used * cellsPerNode();
        ++m_used;
        ++m_live;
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
            m_free = nullptr;
            m_used = 0;
            return;
        }
        m_free = ::new (p) Free{m_free};
    }

private:
    struct Free {
        Free* next;
    };
    struct alignas(std::max_align_t) Cell {
        unsigned char bytes[alignof(std::max_align_t)];
    };
    static constexpr std::size_t kNodesPerBlock = 1024;

    bool serves(std::size_t size, std::size_t align) noexcept {
        if (align > alignof(std::max_align_t) || size < sizeof(Free)) return false;
        if (m_size == 0) m_size = size;
        return size == m_size;
    }
    std::size_t cellsPerNode() const noexcept { return (m_size + sizeof(Cell) - 1) / sizeof(Cell); }

    std::vector<std::unique_ptr<Cell[]>> m_blocks;
    Free* m_free = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;  // nodes handed out of the last block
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
