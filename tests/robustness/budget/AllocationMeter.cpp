/*
 * Replaces the program's operator new and delete so that they tally allocations while a meter
 * exists. Each block is preceded by a hidden header, which delete steps back to for the size and
 * the run. The counters are globals shared by all meters, so only one meter may exist at a time.
 */
#include "AllocationMeter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Each block carries a header with its size and the meter run it belongs
// to (0: none), so that a free is counted only for a block of the run.
struct alignas(std::max_align_t) Header {
    std::size_t size;
    uint64_t run;
};

std::atomic<uint64_t> g_run{0};  // the run in progress, 0 when none
// Only grows, so a block left from an earlier run never matches a later one.
std::atomic<uint64_t> g_lastRun{0};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_total{0};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// A failed exchange reloads seen, so the loop ends once another thread has stored a value at least
// as large.
void raise(std::atomic<std::size_t>& to, std::size_t v) {
    std::size_t seen = to.load(std::memory_order_relaxed);
    while (v > seen && !to.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t n) noexcept {
    // Otherwise the sum below would wrap and malloc would return too small a block.
    if (n > SIZE_MAX - sizeof(Header)) return nullptr;
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
    if (!h) return nullptr;
    h->size = n;
    h->run = g_run.load(std::memory_order_relaxed);
    if (h->run != 0) {
        raise(g_largest, n);
        g_total.fetch_add(n, std::memory_order_relaxed);
        // fetch_add returns the count before the addition: with 100 bytes live and n of 50, the
        // peak is raised to 150.
        raise(g_peak, g_live.fetch_add(n, std::memory_order_relaxed) + n);
    }
    // The header's alignment keeps this pointer aligned for ordinary types; a request for 0 bytes
    // also gets a non-null pointer.
    return h + 1;
}

void* allocateOrThrow(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    // Subtracting a block that was never added would wrap the unsigned live count.
    if (h->run != 0 && h->run == g_run.load(std::memory_order_relaxed)) {
        g_live.fetch_sub(h->size, std::memory_order_relaxed);
    }
    std::free(h);
}

}  // namespace

AllocationMeter::AllocationMeter() {
    g_largest = 0;
    g_total = 0;
    g_live = 0;
    g_peak = 0;
    // Set last, so that counting begins only after the counters are zeroed.
    g_run = ++g_lastRun;
}

AllocationMeter::~AllocationMeter() { g_run = 0; }

std::size_t AllocationMeter::largest() const { return g_largest; }
std::size_t AllocationMeter::total() const { return g_total; }
std::size_t AllocationMeter::peakLive() const { return g_peak; }
std::size_t AllocationMeter::live() const { return g_live; }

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
