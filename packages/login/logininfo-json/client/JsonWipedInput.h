#pragma once

// The input of nlohmann's parser in a form whose copies are wiped. The lexer
// keeps the text of the token it reads (a string: the credential too) in a
// std::vector of the input's character type, for its error messages, and
// frees it as it is. Read through WipedInput, that character type is
// WipedByte, whose allocator gives memory back zeroed.

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace linfojson {

// One byte of the text, a type of its own so that its allocator can be.
struct WipedByte {
    char c = 0;
    constexpr WipedByte() = default;
    constexpr WipedByte(char v) : c(v) {}  // NOLINT(google-explicit-constructor): the lexer makes literals so
    explicit constexpr operator char() const { return c; }
    explicit constexpr operator unsigned char() const { return static_cast<unsigned char>(c); }
    constexpr bool operator==(const WipedByte&) const = default;
};

}  // namespace linfojson

// A program-defined type may have its own traits and allocator.
template <>
struct std::char_traits<linfojson::WipedByte> {
    using char_type = linfojson::WipedByte;
    using int_type = int;
    static constexpr int_type eof() noexcept { return -1; }
    static constexpr int_type to_int_type(char_type b) noexcept { return static_cast<unsigned char>(b.c); }
    static constexpr char_type to_char_type(int_type i) noexcept { return char_type(static_cast<char>(i)); }
    static constexpr bool eq(char_type a, char_type b) noexcept { return a.c == b.c; }
    static constexpr bool eq_int_type(int_type a, int_type b) noexcept { return a == b; }
    static constexpr int_type not_eof(int_type i) noexcept { return i == eof() ? 0 : i; }
};

template <>
struct std::allocator<linfojson::WipedByte> {
    using value_type = linfojson::WipedByte;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    constexpr allocator() noexcept = default;
    template <class U>
    constexpr allocator(const allocator<U>&) noexcept {}
    value_type* allocate(std::size_t n) { return static_cast<value_type*>(::operator new(n * sizeof(value_type))); }
    void deallocate(value_type* p, std::size_t n) noexcept {
        explicit_bzero(p, n * sizeof(value_type));
        ::operator delete(p);
    }
    bool operator==(const allocator&) const noexcept { return true; }
};

namespace linfojson {

// Gives the text to the parser byte by byte, as WipedBytes.
class WipedInput {
public:
    using char_type = WipedByte;
    explicit WipedInput(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}
    std::char_traits<char_type>::int_type get_character() {
        if (m_at == m_end) return std::char_traits<char_type>::eof();
        return static_cast<unsigned char>(*m_at++);
    }

private:
    const char* m_at;
    const char* m_end;
};

}  // namespace linfojson
