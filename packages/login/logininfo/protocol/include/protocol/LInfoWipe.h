#pragma once

#include <string.h>  // explicit_bzero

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
