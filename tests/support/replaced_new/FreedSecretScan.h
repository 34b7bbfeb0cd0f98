#pragma once

// A check that a secret leaves no copy behind in freed memory: while armed,
// every heap block freed, on any thread, is looked at before it goes (a hook
// of the executable's replaced operator delete); one that still holds the
// secret, as text (whole, or cleared of its first bytes only), in its UTF-16
// form or base64-encoded at any of the three alignments, is a copy left
// behind. For one executable: the hooks are installed when it starts.

#include <execinfo.h>
#include <string.h>  // explicit_bzero

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "replaced_new/ReplacedNew.h"

namespace freed_scan {

// What the freed-block check looks for, and what it found. Plain globals:
// the check runs inside operator delete, on any thread, and must not
// allocate.
struct Needle {
    char bytes[96] = {};
    std::size_t size = 0;
};
struct Watch {
    std::atomic<bool> armed{false};
    Needle needles[6];  // text (two slices), UTF-16, base64 at three alignments
    std::size_t count = 0;
    std::atomic<int> found{0};
    // Where the first few were freed, for the failure's message.
    void* where[4][24] = {};
    int depth[4] = {};
};
inline Watch g_watch;

inline bool contains(const unsigned char* block, std::size_t size, const Needle& n) {
    if (n.size == 0 || size < n.size) return false;
    for (std::size_t i = 0; i + n.size <= size; ++i) {
        if (block[i] == static_cast<unsigned char>(n.bytes[0]) && std::memcmp(block + i, n.bytes, n.size) == 0)
            return true;
    }
    return false;
}

inline void inspect(void* p, std::size_t, std::size_t usable, uint64_t) noexcept {
    if (!g_watch.armed.load()) return;
    const auto* block = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < g_watch.count; ++k) {
        if (contains(block, usable, g_watch.needles[k])) {
            const int i = g_watch.found.fetch_add(1);
            if (i < 4) g_watch.depth[i] = backtrace(g_watch.where[i], 24);
            return;
        }
    }
}

inline constexpr replaced_new::Hooks kHooks{nullptr, nullptr, inspect};
[[maybe_unused]] inline const bool g_installed = (replaced_new::setHooks(&kHooks), true);

inline std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
        auto at = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int s : {18, 12, 6, 0}) out += kAlphabet[(n >> s) & 63];
    }
    return out;
}

// Looks for `secret` (at least 36 bytes) in every block freed while armed.
inline void watchFor(std::string_view secret) {
    g_watch.count = 0;
    g_watch.found = 0;
    auto add = [](std::string_view bytes) {
        Needle& n = g_watch.needles[g_watch.count++];
        ASSERT_LE(bytes.size(), sizeof n.bytes);
        std::memcpy(n.bytes, bytes.data(), bytes.size());
        n.size = bytes.size();
    };
    const std::string_view c(secret);
    add(c.substr(0, 26));
    // A copy cleared but not wiped has lost its first byte only.
    add(c.substr(10, 26));
    std::string utf16;
    for (char ch : c.substr(0, 26)) utf16 += {ch, '\0'};
    add(utf16);
    // Base64 of the credential preceded by 0, 1 or 2 other bytes: past the
    // first group of four, the letters depend on the credential only (and
    // a cleared copy has lost no more than those).
    for (std::size_t lead = 0; lead < 3; ++lead) {
        std::string shifted = std::string(lead, 'x') + std::string(c);
        std::string encoded = base64(shifted.substr(0, shifted.size() / 3 * 3));
        add(std::string_view(encoded).substr(4, 24));
    }
}

// The check is off while this is alive: the test's own copies are its own.
struct Disarmed {
    bool was = g_watch.armed.exchange(false);
    ~Disarmed() { g_watch.armed = was; }
};

inline std::string report() {
    Disarmed off;
    std::string out = std::to_string(g_watch.found.load()) + " freed blocks held the credential";
    for (int i = 0; i < std::min(g_watch.found.load(), 4); ++i) {
        out += "\nfreed at:";
        char** names = backtrace_symbols(g_watch.where[i], g_watch.depth[i]);
        for (int k = 0; names && k < g_watch.depth[i]; ++k) out += std::string("\n  ") + names[k];
        std::free(names);
    }
    return out;
}

// A text of the test's own that holds the credential: built in place (no
// temporary copy of it goes unwiped, to come back as stale bytes inside a
// later block), wiped when it goes.
class OwnText {
public:
    OwnText() { m_text.reserve(1024); }
    ~OwnText() { explicit_bzero(m_text.data(), m_text.capacity()); }
    OwnText(const OwnText&) = delete;
    OwnText& operator=(const OwnText&) = delete;
    OwnText& operator<<(std::string_view part) {
        EXPECT_LE(m_text.size() + part.size(), m_text.capacity()) << "the text would move";
        m_text.append(part);
        return *this;
    }
    const std::string& str() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace freed_scan
