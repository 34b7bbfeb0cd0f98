/*
 * Checks sox::Value, a tree of numbers, bools, byte strings, lists and records, in three respects:
 * its one-line text, the lookup of record fields by name, and equality. The text form keeps valid
 * UTF-8 readable and escapes other bytes, so arbitrary data cannot break the line or the quotes.
 * Bytes marked secret are replaced in the text, and the mark also counts in a comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sox/Value.h"

namespace {

using sox::toText;
using sox::Value;

TEST(ValueText, WritesBytesQuotedWithEscapes) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;
    };
    // A sequence is kept only if it is complete and well formed; otherwise its bytes are escaped
    // one by one, and reading goes on at the next. So e4 b8 before a z gives two escapes and then
    // a plain z. Well formed excludes overlong forms such as c0 80, which would be a zero byte,
    // surrogates (ed a0 80 is U+D800) and values past U+10FFFF (f4 90 80 80 is U+110000).
    const std::vector<Case> cases = {
        {"empty", "", "\"\""},
        {"printable ascii", "Hello, World ~!", "\"Hello, World ~!\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control bytes", std::string("\n\t\0", 3), "\"\\x0a\\x09\\x00\""},
        {"delete", "\x7F", "\"\\x7f\""},
        {"two-byte utf-8", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"three-byte utf-8", "\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
        {"four-byte utf-8", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"last code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
        {"stray continuation byte", "a\x80z", "\"a\\x80z\""},
        {"truncated sequence at the end", "a\xC3", "\"a\\xc3\""},
        {"truncated sequence before ascii", "\xE4\xB8z", "\"\\xe4\\xb8z\""},
        {"overlong two-byte", "\xC0\x80", "\"\\xc0\\x80\""},
        {"overlong three-byte", "\xE0\x80\x80", "\"\\xe0\\x80\\x80\""},
        {"overlong four-byte", "\xF0\x80\x80\x80", "\"\\xf0\\x80\\x80\\x80\""},
        {"surrogate", "\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},
        {"beyond the last code point", "\xF4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
        {"never a lead byte", "\xF5\xFF", "\"\\xf5\\xff\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(toText(Value::ofBytes(c.bytes)), c.text);
    }
}

TEST(ValueText, WritesNestedValuesOnOneLine) {
    // The records are complete before they go into the list, and the list before it goes into the
    // outer record. Fields are written in the order they were added.
    Value a1 = Value::record();
    a1.add("a", Value::ofNumber(1));
    Value a2 = Value::record();
    a2.add("a", Value::ofNumber(2));
    Value list = Value::list();
    list.items = {a1, a2};
    Value v = Value::record();
    v.add("sid", Value::ofNumber(100));
    v.add("name", Value::ofBytes("abc"));
    v.add("list", list);
    v.add("flag", Value::ofBool(true));
    v.add("off", Value::ofBool(false));
    // The largest 64-bit number is written in full and without a sign.
    v.add("big", Value::ofNumber(18446744073709551615ull));
    v.add("none", Value::list());
    v.add("nothing", Value::record());
    // The second argument marks the bytes as secret: the field name is still written, but the
    // value is not.
    v.add("key", Value::ofBytes("secret", true));
    EXPECT_EQ(toText(v),
              "{sid=100, name=\"abc\", list=[{a=1}, {a=2}], flag=true, off=false, big=18446744073709551615, "
              "none=[], nothing={}, key=<hidden>}");
}

TEST(ValueRecord, FindsFieldsByName) {
    Value v = Value::record();
    // add returns a reference to the value stored in the record, so the assignment changes what
    // find sees later: 5, not the 1 it was built with.
    v.add("a", Value::ofNumber(1)).number = 5;
    v.add("b", Value::ofBool(true));
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_EQ(v.find("a")->number, 5u);
    EXPECT_EQ(v.find("c"), nullptr);
    // Goes through a const reference to use the lookup that a read-only record offers.
    const Value& cv = v;
    ASSERT_NE(cv.find("b"), nullptr);
    EXPECT_TRUE(cv.find("b")->flag);
}

TEST(ValueEquality, ComparesTypeAndContent) {
    Value r1 = Value::record();
    r1.add("x", Value::ofNumber(1));
    Value r2 = Value::record();
    r2.add("x", Value::ofNumber(2));
    Value r3 = Value::record();
    r3.add("y", Value::ofNumber(1));
    struct Case {
        const char* label;
        Value a;
        Value b;
        bool equal;
    };
    // Kind is compared as well as content, so the number 1 is not equal to true and an empty list
    // is not equal to an empty record. For records both the names and the values of the fields
    // matter: r2 differs from r1 in the value, r3 in the name.
    const std::vector<Case> cases = {
        {"same number", Value::ofNumber(3), Value::ofNumber(3), true},
        {"other number", Value::ofNumber(3), Value::ofNumber(4), false},
        {"number against bool", Value::ofNumber(1), Value::ofBool(true), false},
        {"bytes against secret bytes", Value::ofBytes("a"), Value::ofBytes("a", true), false},
        {"same bytes", Value::ofBytes("a"), Value::ofBytes("a"), true},
        {"empty list against empty record", Value::list(), Value::record(), false},
        {"same record", r1, r1, true},
        {"record with another value", r1, r2, false},
        {"record with another name", r1, r3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The result of == is compared with the expected answer, so the equal and the unequal
        // pairs go through the same operator.
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

}  // namespace
