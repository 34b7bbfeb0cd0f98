#pragma once

// The global operator new and delete of a test executable that links the
// linfo_replaced_new object library: every form takes its memory from malloc
// (which the sanitizers watch) and gives it back to free, and calls the
// hooks installed with setHooks, so that a test can count allocations, make
// one fail, or look at a block before it goes.
//
// Hooks run inside the allocator, on whatever thread allocates: they must not
// allocate, throw or lock. A block carries the tag its `allocated` hook
// returned until it is freed; a block allocated while no hooks were
// installed carries 0.
//
// Two things need no hooks and work alongside them: failing the n-th
// allocation of one thread (FailNth), and the bytes in use (liveBytes).

#include <cstddef>
#include <cstdint>

namespace replaced_new {

struct Hooks {
    // Before an allocation of `size` bytes: false makes it fail (std::bad_alloc,
    // or null from the nothrow forms).
    bool (*admit)(std::size_t size) noexcept = nullptr;
    // After a block of `size` bytes (`usable` of them usable) was handed out
    // at `data`; the value returned is the block's tag.
    uint64_t (*allocated)(void* data, std::size_t size, std::size_t usable) noexcept = nullptr;
    // Before the block at `data` is given back, with the tag it was given.
    void (*freeing)(void* data, std::size_t size, std::size_t usable, uint64_t tag) noexcept = nullptr;
};

// Installs `hooks` (which must outlive every allocation; null removes them)
// for the whole process.
void setHooks(const Hooks* hooks) noexcept;

// While it lives, the allocations of the thread that made it are counted,
// and the n-th of them (1 for the next one) fails: std::bad_alloc, or null
// from the nothrow forms; with n = 0 none fails. Other threads are not
// touched. One at a time on a thread. The count and the failure come before
// the hooks' `admit`, which an allocation failed here never reaches.
class FailNth {
public:
    explicit FailNth(uint64_t n) noexcept;
    ~FailNth();
    FailNth(const FailNth&) = delete;
    FailNth& operator=(const FailNth&) = delete;

    // Allocations of this thread so far, the failed one included.
    uint64_t count() const noexcept;
    // Whether the n-th allocation came and was made to fail.
    bool failed() const noexcept;
};

// Bytes handed out by operator new and not yet given back, in the whole
// process (as malloc_usable_size counts them).
std::size_t liveBytes() noexcept;

}  // namespace replaced_new
