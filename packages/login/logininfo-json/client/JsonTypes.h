#pragma once

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace linfojson {

// Gives memory back zeroed: every string of a parsed object (and the
// parser's own token buffer) uses it, so that a credential that came in as
// JSON text leaves no copy behind in freed memory.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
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

using JsonString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using Json = nlohmann::basic_json<std::map, std::vector, JsonString>;

// Objects nest at most this deep; deeper input is refused while it is read.
inline constexpr int kMaxDepth = 64;
// The longest request text taken.
inline constexpr std::size_t kMaxRequestBytes = 64u << 20;

}  // namespace linfojson
