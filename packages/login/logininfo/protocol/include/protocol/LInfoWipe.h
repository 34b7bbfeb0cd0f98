#pragma once

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <memory>
#include <string>

namespace linfo {

// Overwrites a temporary copy of a secret and leaves it empty, before its
// memory is given back or reused. The whole buffer is wiped, not only the
// characters in use: the string is first grown to its capacity, which never
// reallocates and makes every byte of the buffer part of the string, so the
// wipe writes only through well-defined means. A short value kept inside
// the object itself is wiped the same way.
template <class CharT, class Traits, class Alloc>
void wipe(std::basic_string<CharT, Traits, Alloc>& s) noexcept {
    s.resize(s.capacity());
    explicit_bzero(s.data(), s.size() * sizeof(CharT));
    s.clear();
}

}  // namespace linfo

namespace linfo {

// Wipes a string when the scope that holds a secret in it ends, on every
// way out, an exception included.
template <class String>
class WipeOnExit {
public:
    explicit WipeOnExit(String& s) noexcept : m_s(s) {}
    ~WipeOnExit() { wipe(m_s); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    String& m_s;
};

}  // namespace linfo

namespace linfo {

// Gives memory back zeroed: a container that may hold a secret (a parsed
// object with the credential in it, the bytes of a line or of a socket's
// reads) takes its memory through it, so that neither a block left behind
// when the container grows nor the last one when it goes keeps a copy in
// freed memory.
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

}  // namespace linfo
