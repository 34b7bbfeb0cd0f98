#pragma once

#include <string.h>

#include <cstddef>
#include <memory>

#include <boost/beast/core/flat_buffer.hpp>

// What a page sends may hold the session's credential (a "setSession"
// object, an execute request's fields): every buffer of `logininfo-sim
// serve` that holds a page's bytes takes its memory through this allocator,
// which zeroes each block before it is given back, so that neither a buffer
// that grows (its old block) nor one that goes leaves a copy in freed
// memory.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        explicit_bzero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

// The bytes read from a page.
using WipedBuffer = boost::beast::basic_flat_buffer<WipingAllocator<char>>;

// Zeroes what `buffer` holds and drops it; the block stays for the next read.
inline void wipeAndConsume(WipedBuffer& buffer) {
    const boost::asio::mutable_buffer held = buffer.data();
    explicit_bzero(held.data(), held.size());
    buffer.consume(buffer.size());
}
