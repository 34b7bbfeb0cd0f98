// A value-tree budget is its thread's alone: another thread, with none in
// force, builds a tree of any size while this one's budget refuses it.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "sox/Fields.h"
#include "sox/Value.h"

namespace {

struct Numbers : sox::Message<Numbers> {
    std::vector<uint32_t> values;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(values, sox::Vec<sox::U32>)); }
};

}  // namespace

TEST(ValueBudgetThreads, ABudgetIsItsThreadsAlone) {
    Numbers big;
    big.values.assign(100'000, 3);
    sox::ValueBudget tiny(1);
    EXPECT_THROW((void)big.toValue(), sox::ValueTooLarge);
    const sox::ValueBudget* seen = &tiny;
    std::size_t items = 0;
    std::thread other([&] {
        seen = sox::ValueBudget::current();
        items = big.toValue().find("values")->items.size();
    });
    other.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(items, 100'000u);
    EXPECT_EQ(tiny.charged(), 0u);
    EXPECT_EQ(sox::ValueBudget::current(), &tiny);
}
