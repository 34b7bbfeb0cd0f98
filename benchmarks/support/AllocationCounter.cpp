/*
 * Funnels every operator new and delete defined here through allocate and release, which call
 * malloc and free and consult g_running to decide whether to do any bookkeeping. The bookkeeping
 * is one process-wide State under one mutex: record adds a block, forget takes it out. The
 * counter's constructor creates the block table and zeroes the totals, and its destructor destroys
 * the table, so two counters must not overlap.
 */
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

// Whether a counter runs: a constant-initialized global, so that while none
// runs an allocation costs malloc and this one load (no guard of a
// function-local static to check), the same for every side of a comparison.
constinit std::atomic<bool> g_running{false};

struct State {
    std::mutex lock;
    Blocks* blocks = nullptr;
    std::size_t live = 0;
    std::size_t peak = 0;
    std::size_t largest = 0;
    std::size_t count = 0;
};

State& state() {
    // Placement new on malloc storage keeps this out of the operator new that leads here. The
    // object is never destroyed, so deletes that run during static destruction still find a usable
    // mutex.
    static State* s = new (std::malloc(sizeof(State))) State();
    return *s;
}

// Kept out of line so that the inlined allocate stays small when no counter runs.
[[gnu::noinline]] void record(void* p, std::size_t n) noexcept {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // g_running is read without the lock, so a thread can get here after the counter has ended;
    // the null table tells it.
    if (!s.blocks) return;
    s.blocks->emplace(p, n);
    s.live += n;
    // Allocating 100 and 50, freeing the 100, then allocating 80 leaves live at 130, peak at 150,
    // largest at 100 and count at 3.
    if (s.live > s.peak) s.peak = s.live;
    if (n > s.largest) s.largest = n;
    ++s.count;
}

[[gnu::noinline]] void forget(void* p) noexcept {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.blocks) return;
    auto it = s.blocks->find(p);
    // Subtracting only sizes found in the table keeps live from wrapping below zero.
    if (it != s.blocks->end()) {
        s.live -= it->second;
        s.blocks->erase(it);
    }
}

inline void* allocate(std::size_t n) noexcept {
    // malloc(0) may return null, which allocateOrThrow would take for a failure.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p && g_running.load(std::memory_order_relaxed)) [[unlikely]]
        record(p, n);
    return p;
}

inline void* allocateOrThrow(std::size_t n) {
    if (void* p = allocate(n)) [[likely]]
        return p;
    throw std::bad_alloc();
}

inline void release(void* p) noexcept {
    // Forget comes before free: once freed, the address could be handed to another thread, whose
    // new entry would then collide with the old one.
    if (p && g_running.load(std::memory_order_relaxed)) [[unlikely]]
        forget(p);
    std::free(p);
}

}  // namespace

namespace bench {

AllocationCounter::AllocationCounter() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks = new (std::malloc(sizeof(Blocks))) Blocks();
    s.live = s.peak = s.largest = s.count = 0;
    g_running.store(true);
}

AllocationCounter::~AllocationCounter() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Threads that already saw the flag set wait for the lock and then find blocks null.
    g_running.store(false);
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
// The size goes unused, as the table holds the size of each block it tracks.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
