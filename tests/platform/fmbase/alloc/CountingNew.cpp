// Replacements of every form of the global operator new and delete, for this
// test executable only: they take memory from malloc (which the sanitizers
// watch), count it, and fail the allocation that failNth names.

#include "CountingNew.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool t_armed = false;
thread_local bool t_failed = false;
thread_local long t_count = 0;
thread_local long t_failAt = 0;
std::atomic<std::size_t> g_live{0};

void* take(std::size_t n, std::size_t align, bool nothrow) {
    if (t_armed && ++t_count == t_failAt) {
        t_failed = true;
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    if (n == 0) n = 1;
    void* p = nullptr;
    if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        if (posix_memalign(&p, align, n) != 0) p = nullptr;
    } else {
        p = std::malloc(n);
    }
    if (p == nullptr) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

void give(void* p) noexcept {
    if (p == nullptr) return;
    g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

constexpr std::size_t kPlain = 0;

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

void* operator new(std::size_t n) { return take(n, kPlain, false); }
void* operator new[](std::size_t n) { return take(n, kPlain, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take(n, kPlain, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return take(n, kPlain, true); }
void* operator new(std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, static_cast<std::size_t>(a), true);
}

void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete(void* p, std::align_val_t) noexcept { give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { give(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { give(p); }
