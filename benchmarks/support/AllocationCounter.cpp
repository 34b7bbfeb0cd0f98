#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The table of blocks takes its own memory from malloc, never from the
// operator new it watches.
template <class T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    template <class U>
    MallocAllocator(const MallocAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    friend bool operator==(const MallocAllocator&, const MallocAllocator&) { return true; }
};

using Blocks = std::unordered_map<void*, std::size_t, std::hash<void*>, std::equal_to<void*>,
                                  MallocAllocator<std::pair<void* const, std::size_t>>>;

struct State {
    std::atomic<bool> running{false};
    std::mutex lock;
    Blocks* blocks = nullptr;
    std::size_t live = 0;
    std::size_t peak = 0;
    std::size_t largest = 0;
    std::size_t count = 0;
};

State& state() {
    static State* s = new (std::malloc(sizeof(State))) State();
    return *s;
}

void* allocate(std::size_t n) noexcept {
    void* p = std::malloc(n == 0 ? 1 : n);
    State& s = state();
    if (p && s.running.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.blocks) {
            s.blocks->emplace(p, n);
            s.live += n;
            if (s.live > s.peak) s.peak = s.live;
            if (n > s.largest) s.largest = n;
            ++s.count;
        }
    }
    return p;
}

void* allocateOrThrow(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept {
    if (!p) return;
    State& s = state();
    if (s.running.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.blocks) {
            auto it = s.blocks->find(p);
            if (it != s.blocks->end()) {
                s.live -= it->second;
                s.blocks->erase(it);
            }
        }
    }
    std::free(p);
}

}  // namespace

namespace bench {

AllocationCounter::AllocationCounter() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks = new (std::malloc(sizeof(Blocks))) Blocks();
    s.live = s.peak = s.largest = s.count = 0;
    s.running.store(true);
}

AllocationCounter::~AllocationCounter() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.running.store(false);
    s.blocks->~Blocks();
    std::free(s.blocks);
    s.blocks = nullptr;
}

std::size_t AllocationCounter::peak() const { return state().peak; }
std::size_t AllocationCounter::largest() const { return state().largest; }
std::size_t AllocationCounter::count() const { return state().count; }

}  // namespace bench

void* operator new(std::size_t n) { return allocateOrThrow(n); }
void* operator new[](std::size_t n) { return allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
