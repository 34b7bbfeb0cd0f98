// The objects waiting for one WebSocket of logininfo-sim serve, bounded in
// bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ServeOutbox.h"

namespace {

std::shared_ptr<const std::string> text(std::size_t n) { return std::make_shared<const std::string>(n, 'x'); }

}  // namespace

TEST(ServeOutbox, TakesObjectsUpToItsBudgetInBytesAndNoneOnePast) {
    ServeOutbox box(1000);
    EXPECT_TRUE(box.push(text(600)));
    EXPECT_TRUE(box.push(text(400)));  // exactly the budget
    EXPECT_EQ(box.bytes(), 1000u);
    EXPECT_FALSE(box.push(text(1)));  // one byte past
    EXPECT_EQ(box.bytes(), 1000u);
    EXPECT_EQ(box.size(), 2u);
    box.pop();
    EXPECT_EQ(box.bytes(), 400u);
    EXPECT_TRUE(box.push(text(600)));
    EXPECT_FALSE(box.push(text(1)));
    // An object larger than the whole budget is never taken.
    ServeOutbox small(10);
    EXPECT_FALSE(small.push(text(11)));
    EXPECT_TRUE(small.push(text(10)));
    EXPECT_TRUE(small.push(text(0)));
}

TEST(ServeOutbox, DroppingKeepsOnlyTheObjectBeingWritten) {
    ServeOutbox box(100);
    auto first = text(10);
    EXPECT_TRUE(box.push(first));
    EXPECT_TRUE(box.push(text(20)));
    EXPECT_TRUE(box.push(text(30)));
    box.dropWaiting();
    EXPECT_EQ(box.size(), 1u);
    EXPECT_EQ(box.bytes(), 10u);
    EXPECT_EQ(box.front(), first);
    box.pop();
    EXPECT_TRUE(box.empty());
    EXPECT_EQ(box.bytes(), 0u);
    box.dropWaiting();  // nothing to drop
    EXPECT_TRUE(box.empty());
}
