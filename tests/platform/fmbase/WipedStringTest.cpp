// The wiped string is the one holder of every text and blob value of the
// database; these tests watch its buffers directly.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "../../../platform/fmbase/src/WipedString.h"

namespace {

// An allocator that looks at every buffer given back, before it is freed,
// and counts the ones that still hold a non-zero byte.
struct FreedBuffers {
    static inline int total = 0;
    static inline int dirty = 0;
    static void reset() { total = dirty = 0; }
};

template <class T>
struct CheckingAllocator {
    using value_type = T;
    CheckingAllocator() = default;
    template <class U>
    CheckingAllocator(const CheckingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        ++FreedBuffers::total;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n * sizeof(T); ++i) {
            if (bytes[i] != 0) {
                ++FreedBuffers::dirty;
                break;
            }
        }
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const CheckingAllocator<U>&) const noexcept {
        return true;
    }
};

using Checked = fmbase::WipedString<char16_t, CheckingAllocator<char16_t>>;
using CheckedBytes = fmbase::WipedString<char, CheckingAllocator<char>>;

const std::u16string kLongSecret = u"a secret far too long to fit in the string object";
const std::u16string kShortSecret = u"pw1234";  // fits in the object itself

// True when the bytes of `object` (a live object) contain those of `needle`.
template <class T>
bool representationContains(const T& object, const std::u16string& needle) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &object, sizeof(T));
    const std::string hay(reinterpret_cast<const char*>(bytes), sizeof(T));
    const std::string pin(reinterpret_cast<const char*>(needle.data()), needle.size() * sizeof(char16_t));
    return hay.find(pin) != std::string::npos;
}

}  // namespace

TEST(WipedString, TheCheckCatchesABufferFreedUnwiped) {
    // Without wiping, the same allocator sees the secret in the freed buffer.
    FreedBuffers::reset();
    {
        std::basic_string<char16_t, std::char_traits<char16_t>, CheckingAllocator<char16_t>> plain(kLongSecret.data(),
                                                                                                   kLongSecret.size());
    }
    EXPECT_EQ(FreedBuffers::total, 1);
    EXPECT_EQ(FreedBuffers::dirty, 1);
    // And a short value stays readable in the object itself.
    std::u16string inObject(kShortSecret);
    std::u16string moved(std::move(inObject));
    EXPECT_TRUE(representationContains(inObject, kShortSecret.substr(1)));
}

TEST(WipedString, BuffersAreZeroWhenFreed) {
    struct Case {
        const char* label;
        void (*run)();
        int freed;
    } cases[] = {
        {"destroyed", [] { Checked s(kLongSecret); }, 1},
        {"overwritten by a longer value, which needs a new buffer",
         [] {
             Checked s(kLongSecret);
             s.assign(kLongSecret + kLongSecret);
         },
         2},
        {"overwritten by a shorter value, then destroyed",
         [] {
             Checked s(kLongSecret);
             s.assign(u"x");
             EXPECT_EQ(s.view(), u"x");
         },
         1},
        {"copied, and both destroyed",
         [] {
             Checked s(kLongSecret);
             Checked copy(s);
             EXPECT_EQ(copy.view(), kLongSecret);
         },
         2},
        {"copy-assigned over another long value",
         [] {
             Checked a(kLongSecret);
             Checked b(kLongSecret + u"!");
             a = b;
             EXPECT_EQ(a.view(), kLongSecret + u"!");
         },
         3},
        {"move-assigned over another long value",
         [] {
             Checked a(kLongSecret);
             Checked b(kLongSecret + u"?");
             a = std::move(b);
             EXPECT_EQ(a.view(), kLongSecret + u"?");
         },
         2},
        {"cleared",
         [] {
             Checked s(kLongSecret);
             s.wipe();
             EXPECT_TRUE(s.empty());
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FreedBuffers::reset();
        c.run();
        EXPECT_EQ(FreedBuffers::total, c.freed);
        EXPECT_EQ(FreedBuffers::dirty, 0);
    }
}

TEST(WipedString, BlobBytesAreZeroWhenFreed) {
    FreedBuffers::reset();
    {
        const std::string secret(100, '\x5A');
        CheckedBytes b(secret.data(), secret.size());
        b.assign(std::string(300, '\x11'));
        EXPECT_EQ(b.size(), 300u);
    }
    EXPECT_EQ(FreedBuffers::total, 2);
    EXPECT_EQ(FreedBuffers::dirty, 0);
}

TEST(WipedString, AShortValueInsideTheObjectIsWiped) {
    // Moved from: the value moves out and the source object keeps no copy.
    fmbase::WipedText source(kShortSecret);
    ASSERT_TRUE(representationContains(source, kShortSecret)) << "the value is kept in the object";
    fmbase::WipedText target(std::move(source));
    EXPECT_EQ(target.view(), kShortSecret);
    EXPECT_TRUE(source.empty());
    EXPECT_FALSE(representationContains(source, kShortSecret.substr(1)));

    // Move-assigned from.
    fmbase::WipedText other(u"other");
    other = std::move(target);
    EXPECT_EQ(other.view(), kShortSecret);
    EXPECT_FALSE(representationContains(target, kShortSecret.substr(1)));

    // Overwritten by a shorter value: no tail of the old one is left (the
    // new character and its terminator cover the first two).
    other.assign(u"x");
    EXPECT_EQ(other.view(), u"x");
    EXPECT_FALSE(representationContains(other, kShortSecret.substr(2)));
}
