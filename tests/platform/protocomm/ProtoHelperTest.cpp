/*
 * Checks that toString gives plain decimal text for 32-bit unsigned values. The cases cover zero,
 * growing digit counts, inner zeros, and values from 2147483648 up, which would turn negative if
 * handled as signed 32-bit numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocomm/ProtoHelper.h"

namespace {

TEST(ProtoHelperTest, ToStringGivesDecimalText) {
    struct Case {
        uint32_t value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0u, "0"},
        {1u, "1"},
        {9u, "9"},
        {10u, "10"},
        {100u, "100"},
        {90101u, "90101"},
        {1000000000u, "1000000000"},
        {2147483647u, "2147483647"},
        {2147483648u, "2147483648"},
        {4294967294u, "4294967294"},
        {4294967295u, "4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProtoHelper::toString(c.value), c.text);
    }
}

}  // namespace
