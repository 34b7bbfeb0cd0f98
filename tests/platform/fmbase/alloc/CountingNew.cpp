// The allocator's hooks of this test executable (the replaced operator new
// and delete of linfo_replaced_new): they count the bytes in use and fail the
// allocation that failNth names.

#include "CountingNew.h"

#include <atomic>

#include "replaced_new/ReplacedNew.h"

namespace {

thread_local bool t_armed = false;
thread_local bool t_failed = false;
thread_local long t_count = 0;
thread_local long t_failAt = 0;
std::atomic<std::size_t> g_live{0};

bool admit(std::size_t) noexcept {
    if (t_armed && ++t_count == t_failAt) {
        t_failed = true;
        return false;
    }
    return true;
}

// Tag 1: counted; blocks from before the hooks were installed carry 0.
uint64_t allocated(void*, std::size_t, std::size_t usable) noexcept {
    g_live.fetch_add(usable, std::memory_order_relaxed);
    return 1;
}

void freeing(void*, std::size_t, std::size_t usable, uint64_t counted) noexcept {
    if (counted) g_live.fetch_sub(usable, std::memory_order_relaxed);
}

constexpr replaced_new::Hooks kHooks{admit, allocated, freeing};
[[maybe_unused]] const bool g_installed = (replaced_new::setHooks(&kHooks), true);

}  // namespace

namespace allocfail {

void failNth(long n) {
    t_count = 0;
    t_failAt = n;
    t_failed = false;
    t_armed = true;
}

bool disarm() {
    t_armed = false;
    return t_failed;
}

long allocationsSinceArmed() { return t_count; }

std::size_t liveBytes() { return g_live.load(std::memory_order_relaxed); }

}  // namespace allocfail
