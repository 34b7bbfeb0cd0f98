// The value-tree budget: what each kind charges, the limit itself accepted
// and one byte past refused before the container is made, nested budgets,
// no budget (any tree), and a refused tree leaving nothing held.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "WireTestSupport.h"
#include "replaced_new/AllocationMeter.h"
#include "sox/Fields.h"
#include "sox/Marshallable.h"
#include "sox/Value.h"

using wiretest::thrownText;

namespace {

constexpr std::size_t kSlot = sizeof(sox::Value);
constexpr std::size_t kField = sizeof(sox::Value::Field);

struct Numbers : sox::Message<Numbers> {
    std::vector<uint32_t> values;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(values, sox::Vec<sox::U32>)); }
};

struct Texts : sox::Message<Texts> {
    uint8_t kind = 0;
    std::string text;
    std::string secret;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(kind, sox::U8), SOX_FIELD(text, sox::Str32),
                               SOX_FIELD_FLAGS(secret, sox::kSecret, sox::Str));
    }
};

struct Entry : sox::Message<Entry> {
    uint32_t id = 0;
    std::string name;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(id, sox::U32), SOX_FIELD(name, sox::Str)); }
};

struct Entries : sox::Message<Entries> {
    std::vector<Entry> entries;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(entries, sox::Vec<sox::Msg>)); }
};

struct Counts : sox::Message<Counts> {
    std::map<uint32_t, std::string> counts;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(counts, sox::Map<sox::U32, sox::Str>)); }
};

// A message whose base's fields come first: both records are charged.
struct MoreEntry : sox::Message<MoreEntry, Entry> {
    uint16_t extra = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(extra, sox::U16)); }
};

// A field name longer than a string holds inline is charged too.
struct LongName : sox::Message<LongName> {
    uint32_t aFieldWithALongName = 0;
    static constexpr auto fields() { return std::make_tuple(SOX_FIELD(aFieldWithALongName, sox::U32)); }
};

// A message that declares no fields: its value is its bytes, "raw".
struct Opaque : sox::Marshallable {
    std::string bytes;
    void marshal(sox::Pack& p) const override { p.push_bytes(bytes.data(), bytes.size()); }
    void unmarshal(sox::Unpack&) override {}
};

// Two lists: the second is refused after the first was built.
struct TwoLists : sox::Message<TwoLists> {
    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
    static constexpr auto fields() {
        return std::make_tuple(SOX_FIELD(first, sox::Vec<sox::U32>), SOX_FIELD(second, sox::Vec<sox::U32>));
    }
};

std::size_t record(std::initializer_list<const char*> names) {
    std::size_t n = 0;
    for (const char* name : names) n += kField + std::char_traits<char>::length(name);
    return n;
}

std::string tooLarge(std::size_t limit) { return "the value is larger than " + std::to_string(limit) + " bytes"; }

}  // namespace

TEST(ValueBudget, EachKindIsChargedWhatItsTreeTakesAndTheLimitItselfIsAccepted) {
    struct Case {
        const char* label;
        std::function<sox::Value()> build;
        std::size_t charge;
    };
    Numbers numbers;
    numbers.values.assign(1000, 7);
    Texts texts;
    texts.text = std::string(300, 't');
    texts.secret = "never copied";
    Entries entries;
    for (const std::string& name : {std::string("a"), std::string(40, 'b'), std::string()}) {
        Entry e;
        e.id = static_cast<uint32_t>(entries.entries.size());
        e.name = name;
        entries.entries.push_back(e);
    }
    Counts counts;
    counts.counts = {{1, "one"}, {2, std::string(20, 'x')}};
    MoreEntry more;
    more.name = "abc";
    Opaque opaque;
    opaque.bytes = std::string(50, 'o');
    const std::vector<Case> cases = {
        {"an empty list", [] { return Numbers().toValue(); }, record({"values"})},
        {"a list of numbers", [&] { return numbers.toValue(); }, record({"values"}) + 1000 * kSlot},
        {"texts, the secret never copied", [&] { return texts.toValue(); }, record({"kind", "text", "secret"}) + 300},
        {"a list of records", [&] { return entries.toValue(); },
         record({"entries"}) + 3 * kSlot + 3 * record({"id", "name"}) + 1 + 40},
        {"a map", [&] { return counts.toValue(); }, record({"counts"}) + 2 * (kSlot + 2 * kField) + 3 + 20},
        {"a base first", [&] { return more.toValue(); }, record({"id", "name"}) + 3 + record({"extra"})},
        {"a long field name", [] { return LongName().toValue(); }, record({"aFieldWithALongName"})},
        {"a message without fields", [&] { return opaque.toValue(); }, kField + 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const sox::Value unbudgeted = c.build();
        {
            sox::ValueBudget budget(c.charge);
            EXPECT_EQ(c.build(), unbudgeted);
            EXPECT_EQ(budget.charged(), c.charge);
        }
        sox::ValueBudget budget(c.charge - 1);
        EXPECT_EQ(thrownText<sox::ValueTooLarge>([&] { (void)c.build(); }), tooLarge(c.charge - 1));
        // The charge that would pass was not taken.
        EXPECT_LT(budget.charged(), c.charge);
    }
}

TEST(ValueBudget, AListPastTheBudgetIsRefusedBeforeItsSlotsAreMade) {
    Numbers big;
    big.values.assign(1'000'000, 0);
    AllocationMeter meter;
    {
        sox::ValueBudget budget(std::size_t{1} << 20);
        EXPECT_EQ(thrownText<sox::ValueTooLarge>([&] { (void)big.toValue(); }), tooLarge(std::size_t{1} << 20));
    }
    // Only the record's slot was made: nothing of the size of the list.
    EXPECT_LT(meter.largest(), std::size_t{4096});
    EXPECT_EQ(meter.live(), 0u);
}

TEST(ValueBudget, ARefusedTreeLeavesNothingHeld) {
    TwoLists m;
    m.first.assign(5000, 1);
    m.second.assign(5000, 2);
    const std::size_t limit = record({"first", "second"}) + 5000 * kSlot + 4999 * kSlot;
    AllocationMeter meter;
    {
        sox::ValueBudget budget(limit);
        EXPECT_EQ(thrownText<sox::ValueTooLarge>([&] { (void)m.toValue(); }), tooLarge(limit));
        EXPECT_EQ(budget.charged(), record({"first", "second"}) + 5000 * kSlot);
    }
    // The first list was built, then let go as the error went out.
    EXPECT_GE(meter.largest(), 5000 * kSlot);
    EXPECT_EQ(meter.live(), 0u);
    EXPECT_EQ(sox::ValueBudget::current(), nullptr);
}

TEST(ValueBudget, BudgetsNestAndTheOuterOneIsInForceAgainAfterTheInner) {
    Numbers ten;
    ten.values.assign(10, 0);
    const std::size_t charge = record({"values"}) + 10 * kSlot;
    EXPECT_EQ(sox::ValueBudget::current(), nullptr);
    sox::ValueBudget outer(2 * charge);
    EXPECT_EQ(sox::ValueBudget::current(), &outer);
    (void)ten.toValue();
    EXPECT_EQ(outer.charged(), charge);
    {
        sox::ValueBudget inner(charge - 1);
        EXPECT_EQ(sox::ValueBudget::current(), &inner);
        EXPECT_EQ(thrownText<sox::ValueTooLarge>([&] { (void)ten.toValue(); }), tooLarge(charge - 1));
        // Charges go to the innermost budget alone.
        EXPECT_EQ(outer.charged(), charge);
    }
    EXPECT_EQ(sox::ValueBudget::current(), &outer);
    // The outer budget holds one more tree of ten, and not two.
    (void)ten.toValue();
    EXPECT_EQ(outer.charged(), 2 * charge);
    EXPECT_EQ(thrownText<sox::ValueTooLarge>([&] { (void)Numbers().toValue(); }), tooLarge(2 * charge));
}

TEST(ValueBudget, WithoutABudgetAnyTreeIsBuilt) {
    Numbers big;
    big.values.assign(100'000, 3);
    ASSERT_EQ(sox::ValueBudget::current(), nullptr);
    EXPECT_EQ(big.toValue().find("values")->items.size(), 100'000u);
}

TEST(ValueBudget, ASlotCountWhoseBytesWouldOverflowIsRefused) {
    sox::ValueBudget budget(1000);
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    // (2^62 + 1) slots of 4 bytes: 4 bytes, were the product to wrap.
    EXPECT_EQ(thrownText<sox::ValueTooLarge>([&] { sox::ValueBudget::chargeSlots(most / 4 + 2, 4); }), tooLarge(1000));
    EXPECT_EQ(budget.charged(), 0u);
    sox::ValueBudget::chargeSlots(10, 100);
    EXPECT_EQ(budget.charged(), 1000u);
    EXPECT_THROW(sox::ValueBudget::charge(1), sox::ValueTooLarge);
    sox::ValueBudget::charge(0);
    EXPECT_EQ(budget.charged(), 1000u);
}
