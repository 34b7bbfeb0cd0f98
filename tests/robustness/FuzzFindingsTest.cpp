// Regression tests for what the fuzz targets found (fuzz/regressions holds
// the inputs, which .ci/run replays through the targets as well).

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sim/Scenario.h"
#include "sim/ValueParser.h"
#include "sox/CompressedSection.h"
#include "sox/PacketError.h"

namespace {

std::string deflated(const std::string& plain) {
    std::string out;
    EXPECT_TRUE(sox::zip::deflateBytes(plain, out));
    return out;
}

std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += (i % 2 == 0) ? "{a=" : "[";
    s += "1";
    for (int i = depth - 1; i >= 0; --i) s += (i % 2 == 0) ? "}" : "]";
    return s;
}

}  // namespace

// compressed_fuzzer: a stream stated to inflate to 0 bytes but inflating to
// 1 byte was accepted with 0 bytes (uncompress reads an area of 0 bytes as
// one of 1 byte). It is refused, as any stream that inflates to more than
// stated; one that inflates to nothing is still accepted.
TEST(FuzzFindings, AStreamStatedAsZeroBytesMustInflateToNothing) {
    EXPECT_THROW(sox::zip::inflateBytes(deflated("5"), 0), sox::UnpackError);
    EXPECT_THROW(sox::zip::inflateBytes(deflated("56"), 1), sox::UnpackError);
    sox::zip::Inflated nothing = sox::zip::inflateBytes(deflated(""), 0);
    EXPECT_EQ(nothing.size, 0u);
    sox::zip::Inflated one = sox::zip::inflateBytes(deflated("5"), 1);
    ASSERT_EQ(one.size, 1u);
    EXPECT_EQ(one.data[0], '5');
}

// scenario_fuzzer: a scenario line with values nested thousands deep ran the
// recursive parser out of stack. Nesting stops at 64 levels with the
// parser's usual error.
TEST(FuzzFindings, ValuesNestedTooDeepAreRefusedNotOverflowingTheStack) {
    EXPECT_NO_THROW(ValueParser::parse(nested(64)));
    EXPECT_THROW(ValueParser::parse(nested(65)), std::invalid_argument);
    EXPECT_THROW(ValueParser::parse(std::string(100000, '[')), std::invalid_argument);
    ScenarioStep step;
    EXPECT_THROW(ScenarioParser::parseLine("request addFavor " + nested(100000), step), std::invalid_argument);
    EXPECT_TRUE(ScenarioParser::parseLine("request addFavor " + nested(10), step));
    EXPECT_TRUE(step.hasValue);
}
