#include "AllocationMeter.h"

#include <atomic>
#include <cstdint>

#include "ReplacedNew.h"

namespace {

// Each block is tagged with the meter run it was allocated in, so that a
// free is counted only for a block of the run in progress.
std::atomic<uint64_t> g_run{0};  // the run in progress, 0 when none
std::atomic<uint64_t> g_lastRun{0};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_total{0};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void raise(std::atomic<std::size_t>& to, std::size_t v) noexcept {
    std::size_t seen = to.load(std::memory_order_relaxed);
    while (v > seen && !to.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
}

uint64_t allocated(void*, std::size_t n, std::size_t) noexcept {
    const uint64_t run = g_run.load(std::memory_order_relaxed);
    if (run != 0) {
        raise(g_largest, n);
        g_total.fetch_add(n, std::memory_order_relaxed);
        raise(g_peak, g_live.fetch_add(n, std::memory_order_relaxed) + n);
    }
    return run;
}

void freeing(void*, std::size_t n, std::size_t, uint64_t run) noexcept {
    if (run != 0 && run == g_run.load(std::memory_order_relaxed)) g_live.fetch_sub(n, std::memory_order_relaxed);
}

constexpr replaced_new::Hooks kHooks{nullptr, allocated, freeing};

}  // namespace

AllocationMeter::AllocationMeter() {
    g_largest = 0;
    g_total = 0;
    g_live = 0;
    g_peak = 0;
    g_run = ++g_lastRun;
    replaced_new::setHooks(&kHooks);
}

AllocationMeter::~AllocationMeter() {
    replaced_new::setHooks(nullptr);
    g_run = 0;
}

std::size_t AllocationMeter::largest() const { return g_largest; }
std::size_t AllocationMeter::total() const { return g_total; }
std::size_t AllocationMeter::peakLive() const { return g_peak; }
std::size_t AllocationMeter::live() const { return g_live; }
