/*
 * Every form of the global operator new ends in one function and every form of delete in another;
 * between them a small header right before each block carries the requested size and the hook's
 * tag. Allocation first asks the calling thread's injected failure, then the installed hooks, and
 * only then malloc. Both sides must work out the same distance from the alignment, since that is
 * how delete finds malloc's pointer again. The hooks pointer and the live byte count are
 * process-wide atomics, while the injection state belongs to one thread.
 */
#include "ReplacedNew.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Stands right before the block handed out.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) Header {
    // The size asked for, kept here because the unsized forms of delete are not told it.
    std::size_t size;
    uint64_t tag;
};

std::atomic<const replaced_new::Hooks*> g_hooks{nullptr};
std::atomic<std::size_t> g_live{0};

// The calling thread's FailNth, if one lives.
struct Injection {
    bool armed = false;
    bool failed = false;
    uint64_t count = 0;
    uint64_t failAt = 0;  // 0: none
};
// Its initialisers are constants and it has no destructor, so using it inside operator new runs no
// set-up code that could allocate in turn.
thread_local Injection t_injection;

// False for the allocation FailNth names.
bool injectionAdmits() noexcept {
    Injection& in = t_injection;
    if (!in.armed) return true;
    // Counting comes before comparing: with failAt = 2 the first allocation makes count 1 and
    // passes, the second makes it 2 and fails, the third passes again. A failAt of 0 never
    // matches, as count is already 1 at the first allocation.
    if (++in.count != in.failAt) return true;
    in.failed = true;
    return false;
}

// Bytes from the start of malloc's block to the block handed out: the
// header, or a whole alignment step for an over-aligned block so that the
// data keeps its alignment (aligned deletes are told the same alignment).
std::size_t leadFor(std::size_t align) { return align > sizeof(Header) ? align : sizeof(Header); }

void* take(std::size_t n, std::size_t align, bool nothrow) {
    const replaced_new::Hooks* hooks = g_hooks.load(std::memory_order_acquire);
    const std::size_t lead = leadFor(align);
    void* base = nullptr;
    // The size test keeps lead + n from wrapping round to a small block. It comes last, so the
    // admit hook sees oversized requests too.
    if (injectionAdmits() && (!hooks || !hooks->admit || hooks->admit(n)) && n <= SIZE_MAX - lead) {
        if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            // posix_memalign may leave the pointer undefined when it fails, so it is set back to
            // null for the check below.
            if (posix_memalign(&base, align, lead + n) != 0) base = nullptr;
        } else {
            // A request for 0 bytes still asks for the header, so it gets a block of its own and a
            // non-null address.
            base = std::malloc(lead + n);
        }
    }
    if (base == nullptr) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    auto* data = static_cast<unsigned char*>(base) + lead;
    // The header fills the end of the lead. With a 16-byte header and an alignment of 64, the data
    // starts at byte 64 and the header lies in bytes 48 to 63.
    Header* header = reinterpret_cast<Header*>(data) - 1;
    header->size = n;
    // Stays 0 unless a hook below supplies a tag.
    header->tag = 0;
    const std::size_t usable = malloc_usable_size(base) - lead;
    g_live.fetch_add(usable, std::memory_order_relaxed);
    if (hooks && hooks->allocated) header->tag = hooks->allocated(data, n, usable);
    return data;
}

// `align` must lead to the same distance as at allocation, or `base` is not the pointer malloc
// gave.
void give(void* p, std::size_t align) noexcept {
    if (p == nullptr) return;
    const std::size_t lead = leadFor(align);
    void* base = static_cast<unsigned char*>(p) - lead;
    const Header* header = static_cast<const Header*>(p) - 1;
    const std::size_t usable = malloc_usable_size(base) - lead;
    g_live.fetch_sub(usable, std::memory_order_relaxed);
    const replaced_new::Hooks* hooks = g_hooks.load(std::memory_order_acquire);
    // Runs before free, while the block's contents and its header can still be read.
    if (hooks && hooks->freeing) hooks->freeing(p, header->size, usable, header->tag);
    std::free(base);
}

// Below the header's size, so plain blocks get the header alone as their lead and come from
// malloc.
constexpr std::size_t kPlain = 0;
std::size_t width(std::align_val_t a) { return static_cast<std::size_t>(a); }

}  // namespace

namespace replaced_new {

// The release pairs with the acquire loads in take and give: a thread that sees the pointer also
// sees the table it points to filled in.
void setHooks(const Hooks* hooks) noexcept { g_hooks.store(hooks, std::memory_order_release); }

FailNth::FailNth(uint64_t n) noexcept { t_injection = Injection{true, false, 0, n}; }
// Only disarms; the next FailNth on the thread resets the count and the result.
FailNth::~FailNth() { t_injection.armed = false; }
uint64_t FailNth::count() const noexcept { return t_injection.count; }
bool FailNth::failed() const noexcept { return t_injection.failed; }

std::size_t liveBytes() noexcept { return g_live.load(std::memory_order_relaxed); }

}  // namespace replaced_new

void* operator new(std::size_t n) { return take(n, kPlain, false); }
void* operator new[](std::size_t n) { return take(n, kPlain, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return take(n, kPlain, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return take(n, kPlain, true); }
void* operator new(std::size_t n, std::align_val_t a) { return take(n, width(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return take(n, width(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, width(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, width(a), true);
}

void operator delete(void* p) noexcept { give(p, kPlain); }
void operator delete[](void* p) noexcept { give(p, kPlain); }
// The size passed in is ignored; the header already holds it.
void operator delete(void* p, std::size_t) noexcept { give(p, kPlain); }
void operator delete[](void* p, std::size_t) noexcept { give(p, kPlain); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p, kPlain); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p, kPlain); }
void operator delete(void* p, std::align_val_t a) noexcept { give(p, width(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { give(p, width(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { give(p, width(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { give(p, width(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { give(p, width(a)); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { give(p, width(a)); }
