#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "protocomm/ProtoTime.h"

namespace {

uint64_t systemClockMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// The value must lie between two readings of the system clock taken around
// it, which rules out other clocks (steady_clock counts from boot) and other
// units (seconds or microseconds would fall far outside).
TEST(ProtoTimeTest, CurrentSystemTimeIsSystemClockMilliseconds) {
    const uint64_t before = systemClockMs();
    const uint64_t value = ProtoTime::currentSystemTime();
    const uint64_t after = systemClockMs();
    EXPECT_LE(before, value);
    EXPECT_LE(value, after);
}

}  // namespace
