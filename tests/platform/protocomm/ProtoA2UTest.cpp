/*
 * Checks the conversion between UTF-16 application text and UTF-8 network text. Well-formed cases
 * run in both directions, while malformed input runs in one direction and must give U+FFFD without
 * an exception. A sweep over all scalar values compares the library with two small encoders
 * written here, so its two directions are not merely checked against each other.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocomm/ProtoA2U.h"

using namespace std::string_literals;

namespace {

// The UTF-8 encoding of U+FFFD.
const std::string kFffd = "\xEF\xBF\xBD";

// One text in both encodings; the pair must convert exactly either way.
struct ValidCase {
    const char* label;
    std::u16string app;
    std::string net;
};

// Many cases sit where the encoded length changes: U+007F takes one byte and U+0080 two, U+07FF
// two and U+0800 three, U+FFFF three and U+10000 four. Texts with a NUL need the s suffix, because
// a string built from a plain literal ends at the first NUL. A literal is split before a letter
// such as b, which would otherwise be read as another digit of the hex escape.
std::vector<ValidCase> validCases() {
    return {
        {"empty", u"", ""},
        {"ascii", u"hello, world", "hello, world"},
        {"latin", u"caf\u00E9 na\u00EFve", "caf\xC3\xA9 na\xC3\xAFve"},
        {"cjk", u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"emoji via surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"emoji between text", u"a\U0001F44Db",
         "a\xF0\x9F\x91\x8D"
         "b"},
        {"embedded NUL", u"a\0b\0"s, "a\0b\0"s},
        {"only NUL", u"\0"s, "\0"s},
        {"last one-byte", u"\u007F", "\x7F"},
        {"first two-byte", u"\u0080", "\xC2\x80"},
        {"last two-byte", u"\u07FF", "\xDF\xBF"},
        {"first three-byte", u"\u0800", "\xE0\xA0\x80"},
        {"below surrogates", u"\uD7FF", "\xED\x9F\xBF"},
        {"above surrogates", u"\uE000", "\xEE\x80\x80"},
        {"byte order mark kept", u"\uFEFFx", "\xEF\xBB\xBFx"},
        {"replacement character itself", u"\uFFFD", "\xEF\xBF\xBD"},
        {"last three-byte", u"\uFFFF", "\xEF\xBF\xBF"},
        {"first supplementary", u"\U00010000", "\xF0\x90\x80\x80"},
        {"last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
}

TEST(ProtoA2UTest, ValidTextConvertsExactlyBothWays) {
    for (const ValidCase& c : validCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ProtoA2U::app2net(c.app), c.net);
        EXPECT_EQ(ProtoA2U::net2app(c.net), c.app);
    }
}

// An encoder written for the test, independent of the library, so that every
// scalar value can be checked against it.
void appendUtf8(std::string& out, char32_t cp) {
    const auto byte = [&out](uint32_t value) { out.push_back(static_cast<char>(value)); };
    const auto c = static_cast<uint32_t>(cp);
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Four, six and six bits go into the three bytes: U+4E2D gives E4, B8, AD.
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    const auto c = static_cast<uint32_t>(cp);
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The 20 bits left after subtracting 0x10000 are split in halves. U+1F600 leaves 0xF600,
        // whose upper part 0x3D gives D83D and whose lower part 0x200 gives DE00.
        const uint32_t v = c - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
}

TEST(ProtoA2UTest, EveryScalarValueRoundTrips) {
    std::u16string app;
    std::string net;
    // All 1,112,064 scalar values go into one text, so a single call in each direction covers
    // them.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and have no valid UTF-8 form; a lone one would come
        // back as U+FFFD and break the comparison.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        appendUtf16(app, cp);
        appendUtf8(net, cp);
    }
    // Compared with == so that a failure does not print a megabyte of text.
    EXPECT_TRUE(ProtoA2U::app2net(app) == net);
    EXPECT_TRUE(ProtoA2U::net2app(net) == app);
}

// Checked from net to app only, since the replacement loses the original bytes.
struct InvalidNetCase {
    const char* label;
    std::string net;
    std::u16string app;
};

// The number of replacement characters matters as much as their presence. A truncated or overlong
// sequence gives one for the whole sequence, while stray continuation bytes give one each. A
// broken sequence must not swallow what follows: E4 B8 before E4 B8 AD gives one U+FFFD and then
// U+4E2D.
TEST(ProtoA2UTest, InvalidUtf8BecomesReplacementCharacter) {
    const std::vector<InvalidNetCase> cases = {
        {"stray continuation byte", "\x80", u"\uFFFD"},
        {"each stray continuation byte",
         "a\x80\xBF"
         "b",
         u"a\uFFFD\uFFFDb"},
        {"truncated two-byte at end", "a\xC3", u"a\uFFFD"},
        {"truncated three-byte at end", "\xE4\xB8", u"\uFFFD"},
        {"truncated four-byte at end", "x\xF0\x9F\x98", u"x\uFFFD"},
        {"truncated before ascii keeps the ascii",
         "\xC3"
         "A",
         u"\uFFFDA"},
        {"truncated before a valid character keeps it",
         "\xE4\xB8"
         "\xE4\xB8\xAD",
         u"\uFFFD\u4E2D"},
        {"invalid byte between valid characters", "\xE4\xB8\xAD\x80\xE6\x96\x87", u"\u4E2D\uFFFD\u6587"},
        {"overlong NUL is not a NUL", "\xC0\x80", u"\uFFFD"},
        {"overlong slash",
         "a\xC0\xAF"
         "b",
         u"a\uFFFDb"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD"},
        {"encoded lead surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"encoded trail surrogate", "\xED\xBF\xBF", u"\uFFFD"},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD"},
        {"above last code point", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"lead byte F5", "\xF5\x80\x80\x80", u"\uFFFD"},
        {"lead byte F8",
         "\xF8"
         "a",
         u"\uFFFDa"},
        {"byte FF between ascii",
         "a\xFF"
         "b",
         u"a\uFFFDb"},
        {"bytes FE FF", "\xFE\xFF", u"\uFFFD\uFFFD"},
        {"invalid next to NUL keeps the NUL", "\0\x80\0"s, u"\0\uFFFD\0"s},
    };
    for (const InvalidNetCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::u16string app;
        // The assignment sits inside the macro so that an exception fails this case and the
        // remaining cases still run.
        EXPECT_NO_THROW(app = ProtoA2U::net2app(c.net));
        EXPECT_EQ(app, c.app);
    }
}

struct InvalidAppCase {
    const char* label;
    std::u16string app;
    std::string net;
};

// Only a unit that cannot pair is replaced. In lead, lead, trail the first lead becomes U+FFFD,
// and the second joins the trail as U+10000, which is F0 90 80 80.
TEST(ProtoA2UTest, InvalidUtf16BecomesReplacementCharacter) {
    const char16_t lead = 0xD800;
    const char16_t lastLead = 0xDBFF;
    const char16_t trail = 0xDC00;
    const char16_t lastTrail = 0xDFFF;
    const std::vector<InvalidAppCase> cases = {
        {"lone lead", {lead}, kFffd},
        {"lone last lead", {lastLead}, kFffd},
        {"lone trail", {trail}, kFffd},
        {"lone last trail", {lastTrail}, kFffd},
        {"lone lead at end", {u'a', lead}, "a" + kFffd},
        {"lone lead before ascii keeps the ascii", {lead, u'b'}, kFffd + "b"},
        {"lone lead before a BMP character keeps it", {lead, u'\u4E2D'}, kFffd + "\xE4\xB8\xAD"},
        {"lone trail after a BMP character", {u'\u4E2D', lastTrail}, "\xE4\xB8\xAD" + kFffd},
        {"reversed pair", {trail, lead}, kFffd + kFffd},
        {"two leads then a trail", {lead, lead, trail}, kFffd + "\xF0\x90\x80\x80"},
        {"pair then an extra trail", {0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80" + kFffd},
        {"lone lead next to NUL keeps the NUL", {u'\0', lead, u'\0'}, "\0"s + kFffd + "\0"s},
    };
    for (const InvalidAppCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string net;
        EXPECT_NO_THROW(net = ProtoA2U::app2net(c.app));
        EXPECT_EQ(net, c.net);
    }
}

}  // namespace
