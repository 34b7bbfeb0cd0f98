// net2app into a caller's buffer, and the one-pass conversion of well-formed
// text, against utfcpp itself on texts of every shape.

#include <gtest/gtest.h>

#include <utf8.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "protocomm/ProtoA2U.h"

namespace {

// What net2app gives, by utfcpp alone.
std::u16string reference(const std::string& bytes) {
    std::u16string out;
    if (utf8::is_valid(bytes.begin(), bytes.end())) {
        utf8::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(out));
    } else {
        const std::string clean = utf8::replace_invalid(bytes);
        utf8::utf8to16(clean.begin(), clean.end(), std::back_inserter(out));
    }
    return out;
}

// Pieces that texts are made of: ASCII runs of every length around the
// eight- and sixteen-byte steps, characters of every width, and malformed
// sequences.
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> p = {
        "a",
        "abcdefg",
        "abcdefgh",
        "abcdefghi",
        "0123456789abcde",
        "0123456789abcdef",
        "0123456789abcdef0",
        "0123456789abcdef0123456789abcde",
        "0123456789abcdef0123456789abcdef",
        "0123456789abcdef0123456789abcdef0",
        "\xC3\xA9",
        "\xE9\xA2\x91",
        "\xF0\x9F\x98\x80",
        "\x7F",
        std::string(1, '\0'),
        "\xDF\xBF",
        "\xE0\xA0\x80",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xF4\x8F\xBF\xBF",
        "\x80",
        "\xC0\x80",
        "\xC3",
        "\xE4\xB8",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF5\x80",
        "\xFF",
        "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF",
    };
    return p;
}

TEST(ProtoA2UBuffer, EveryMixOfPiecesConvertsAsUtfcppDoes) {
    const auto& p = pieces();
    uint32_t seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int count = n % 9;
        for (int k = 0; k < count; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += p[(seed >> 8) % p.size()];
        }
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(ProtoA2U::net2app(text), reference(text));
    }
}

TEST(ProtoA2UBuffer, TheBufferIsReplacedAndReused) {
    std::u16string out = u"left over from before";
    ProtoA2U::net2app("\xE9\xA2\x91\xE9\x81\x93 12345678", out);
    EXPECT_EQ(out, u"\u9891\u9053 12345678");
    ProtoA2U::net2app("ab", out);
    EXPECT_EQ(out, u"ab");
    ProtoA2U::net2app(
        "a\x80"
        "b",
        out);
    EXPECT_EQ(out, u"a\uFFFDb");
    ProtoA2U::net2app("", out);
    EXPECT_TRUE(out.empty());
    const std::string longText(1000, 'x');
    ProtoA2U::net2app(longText, out);
    EXPECT_EQ(out, std::u16string(1000, u'x'));
    ProtoA2U::net2app("\xF0\x9F\x98\x80", out);
    EXPECT_EQ(out, u"\U0001F600");
}

}  // namespace
