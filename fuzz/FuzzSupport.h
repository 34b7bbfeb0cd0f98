#pragma once

// What every fuzz target shares: a check that stops the run as a finding,
// and a reader that takes the fields of a structured input front to back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Reports a broken property and aborts, which libFuzzer records as a crash
// and saves the input that caused it.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "==fuzz== property broken: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

// Reads an input field by field. Past the end every number reads as 0 and
// every byte string as empty, so that any input is a whole sequence.
class Input {
public:
    Input(const uint8_t* data, std::size_t size) : m_p(data), m_left(size) {}

    bool empty() const { return m_left == 0; }
    std::size_t remaining() const { return m_left; }

    uint8_t u8() {
        if (m_left == 0) return 0;
        --m_left;
        return *m_p++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() {
        uint32_t lo = u16();
        uint32_t hi = u16();
        return lo | (hi << 16);
    }
    uint64_t u64() {
        uint64_t lo = u32();
        uint64_t hi = u32();
        return lo | (hi << 32);
    }
    // Up to n bytes.
    std::string bytes(std::size_t n) {
        if (n > m_left) n = m_left;
        std::string out(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        m_left -= n;
        return out;
    }
    // A byte string preceded by its uint16 length.
    std::string text() { return bytes(u16()); }
    std::string rest() { return bytes(m_left); }

private:
    const uint8_t* m_p;
    std::size_t m_left;
};

}  // namespace fuzz

#define FUZZ_CHECK(condition)                                           \
    do {                                                                \
        if (!(condition)) ::fuzz::fail(#condition, __FILE__, __LINE__); \
    } while (0)
