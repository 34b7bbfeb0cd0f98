#pragma once

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace fmbase {

// A string whose characters are overwritten with zeros before its memory is
// reused or given back: when a new value replaces the old one, when it is
// cleared, when it is moved from and when it is destroyed. The whole buffer
// is wiped, not only the characters in use, and a short value kept inside
// the object itself (small-string optimisation) is wiped the same way.
//
// The allocator is a parameter so that a caller can watch the buffers that
// are given back.
template <class CharT, class Alloc = std::allocator<CharT>>
class WipedString {
public:
    using String = std::basic_string<CharT, std::char_traits<CharT>, Alloc>;
    using View = std::basic_string_view<CharT>;

    WipedString() = default;
    WipedString(const CharT* data, std::size_t length) : m_s(data, length) {}
    explicit WipedString(View value) : m_s(value) {}
    WipedString(const WipedString& other) : m_s(other.m_s) {}
    WipedString(WipedString&& other) noexcept : m_s(std::move(other.m_s)) { other.wipe(); }
    ~WipedString() { wipe(); }

    WipedString& operator=(const WipedString& other) {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    WipedString& operator=(WipedString&& other) noexcept {
        if (this != &other) {
            wipe();
            // The standard library may hand this object's old buffer to
            // `other`; it was wiped above, and `other` is wiped below.
            m_s = std::move(other.m_s);
            other.wipe();
        }
        return *this;
    }

    // Replaces the value. `data` must not point into this string. When
    // memory runs out (std::bad_alloc) the old value stays as it was.
    void assign(const CharT* data, std::size_t length) {
        if (length > m_s.capacity()) {
            // A longer value gets a new buffer, made before anything changes;
            // the old one is wiped and then freed with `next`.
            String next(data, length, m_s.get_allocator());
            wipe();
            m_s.swap(next);
            return;
        }
        // Within the current capacity the buffer is reused: nothing to
        // allocate, nothing to fail.
        wipe();
        m_s.assign(data, length);
    }
    void assign(View value) { assign(value.data(), value.size()); }

    // Zeros the whole buffer and leaves the string empty; the buffer is kept.
    void wipe() noexcept {
        // Growing to the capacity never reallocates and makes every
        // character of the buffer part of the value, so the zeroing below
        // stays within what the string lets us write.
        m_s.resize(m_s.capacity());
        explicit_bzero(m_s.data(), m_s.size() * sizeof(CharT));
        m_s.clear();
    }

    View view() const noexcept { return View(m_s.data(), m_s.size()); }
    const CharT* data() const noexcept { return m_s.data(); }
    std::size_t size() const noexcept { return m_s.size(); }
    bool empty() const noexcept { return m_s.empty(); }
    std::size_t capacity() const noexcept { return m_s.capacity(); }

private:
    String m_s;
};

// UTF-16 text and raw bytes, the two kinds of variable-length values.
using WipedText = WipedString<char16_t>;
using WipedBytes = WipedString<char>;

}  // namespace fmbase
