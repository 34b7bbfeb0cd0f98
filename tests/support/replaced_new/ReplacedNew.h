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

}  // namespace replaced_new
