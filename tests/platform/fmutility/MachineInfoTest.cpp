/*
 * Compares the result of getGlobalMid with the host's own /etc/machine-id. rawMachineId reads that
 * file, and whether it yields an id decides what a test can expect, so hosts without a readable id
 * are covered as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "fmutility/MachineInfo.h"

namespace {

// The raw machine id as systemd stores it, or nothing when it cannot be read.
std::optional<std::string> rawMachineId() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    // A file with an empty first line counts as unreadable too, so callers never get an empty id.
    if (!in || !std::getline(in, id) || id.empty()) {
        return std::nullopt;
    }
    return id;
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(MachineInfoTest, GlobalMidIs32LowerCaseHexDigits) {
    const std::string mid = FmUtility::minfo::getGlobalMid();
    // With no raw id to start from, the result must be an empty string, not a made-up id.
    if (!rawMachineId()) {
        EXPECT_EQ(mid, "");
        return;
    }
    ASSERT_EQ(mid.size(), 32u) << mid;
    for (const char c : mid) {
        EXPECT_TRUE(isLowerHex(c)) << "'" << c << "' in " << mid;
    }
}

TEST(MachineInfoTest, GlobalMidIsStableAcrossCalls) {
    const std::string first = FmUtility::minfo::getGlobalMid();
    EXPECT_EQ(FmUtility::minfo::getGlobalMid(), first);
    EXPECT_EQ(FmUtility::minfo::getGlobalMid(), first);
}

TEST(MachineInfoTest, GlobalMidIsNotTheRawMachineId) {
    const std::optional<std::string> raw = rawMachineId();
    if (!raw) {
        GTEST_SKIP() << "/etc/machine-id is not readable here";
    }
    const std::string mid = FmUtility::minfo::getGlobalMid();
    EXPECT_NE(mid, *raw);
    // Inequality alone would miss the raw id embedded in a longer string.
    EXPECT_EQ(mid.find(*raw), std::string::npos);
}

}  // namespace
