#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FmbaseTestSupport.h"

using Data::RowKey;
using fmtest::id;

namespace {

std::u16string genText(uint32_t gen) {
    std::u16string s = u"generation ";
    for (char c : std::to_string(gen)) s.push_back(static_cast<char16_t>(c));
    return s;
}

}  // namespace

class Concurrency : public fmtest::DatabaseTest {};

TEST_F(Concurrency, TableSnapshotsShowAWriteScopeAllOrNothing) {
    // The writer rewrites every row in one scope per generation, and in odd
    // generations adds an extra row that even ones remove; every snapshot
    // must show a single generation with the matching row count.
    constexpr uint32_t kRows = 64;
    constexpr uint32_t kGenerations = 300;
    constexpr uint32_t kExtra = 1000;
    auto table = friends();
    const NameId gen = id(u"dwGen");
    const NameId text = id(u"strName");
    const NameId big = id(u"dw64Big");
    {
        auto w = table->getWriter();
        w->lock();
        for (uint32_t k = 0; k < kRows; ++k) w->addRow(RowKey{k});
        w->unlock();
    }

    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto w = table->getWriter();
        for (uint32_t g = 1; g <= kGenerations; ++g) {
            w->lock();
            for (uint32_t k = 0; k < kRows; ++k) {
                auto row = w->findRow(RowKey{k});
                row->setDword(gen, g);
                row->setString(text, genText(g));
                row->setDword64(big, uint64_t{g} << 32 | g);
            }
            if (g % 2 == 1) {
                auto extra = w->addRow(RowKey{kExtra});
                extra->setDword(gen, g);
                extra->setString(text, genText(g));
                extra->setDword64(big, uint64_t{g} << 32 | g);
            } else {
                w->removeRow(RowKey{kExtra});
            }
            w->unlock();
        }
        done = true;
    });

    uint32_t snapshots = 0;
    uint32_t torn = 0;
    uint32_t lastGen = 0;
    bool backwards = false;
    auto check = [&] {
        auto rows = table->getRows();
        ++snapshots;
        const uint32_t g = rows->getRow(0)->getDword(gen);
        const uint32_t expectedCount = g % 2 == 1 ? kRows + 1 : kRows;
        bool whole = rows->count() == expectedCount;
        for (uint32_t i = 0; whole && i < rows->count(); ++i) {
            auto row = rows->getRow(i);
            whole = row->getDword(gen) == g && row->getDword64(big) == (uint64_t{g} << 32 | g) &&
                    row->getString(text) == (g == 0 ? u"" : genText(g));
        }
        if (!whole) ++torn;
        if (g < lastGen) backwards = true;
        lastGen = g;
        // One row on its own is never half written either.
        auto one = table->getRow(RowKey{kRows / 2});
        const uint32_t og = one->getDword(gen);
        if (one->getString(text) != (og == 0 ? u"" : genText(og))) ++torn;
    };
    while (!done) check();
    writer.join();
    check();
    EXPECT_EQ(torn, 0u) << "of " << snapshots << " snapshots";
    EXPECT_FALSE(backwards);
    EXPECT_EQ(lastGen, kGenerations);
}

TEST_F(Concurrency, ARowIsFoundWholeWhileAnotherThreadGrowsAndShrinksTheTable) {
    // The writer appends rows after row 0, scope by scope (the index grows
    // into larger vectors), and every 40 scopes drops all but row 0 (the
    // index moves into a vector of one). getRow, which takes no write scope,
    // must still find row 0 with its values and never find a key that is
    // never written; under ThreadSanitizer, it must not read the index
    // while the writer changes it.
    constexpr uint32_t kScopes = 400;
    constexpr uint32_t kRowsAScope = 8;
    constexpr uint32_t kNever = 0xFFFFFFFFu;
    auto table = friends();
    const NameId gen = id(u"dwGen");
    const NameId text = id(u"strName");
    {
        auto w = table->getWriter();
        w->lock();
        auto row = w->addRow(RowKey{0});
        row->setDword(gen, 7);
        row->setString(text, u"row zero");
        w->unlock();
    }

    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto w = table->getWriter();
        const uint32_t zero = 0;
        for (uint32_t s = 1; s <= kScopes; ++s) {
            w->lock();
            for (uint32_t k = 0; k < kRowsAScope; ++k) w->addRow(RowKey{s * kRowsAScope + k})->setDword(gen, s);
            if (s % 40 == 0) w->removeRowsNotIn(&zero, 1);
            w->unlock();
        }
        done = true;
    });

    uint32_t reads = 0;
    uint32_t wrong = 0;
    auto check = [&] {
        ++reads;
        auto zero = table->getRow(RowKey{0});
        if (!zero || zero->getDword(gen) != 7 || zero->getString(text) != u"row zero") ++wrong;
        if (table->getRow(RowKey{kNever})) ++wrong;
    };
    while (!done) check();
    writer.join();
    check();
    EXPECT_EQ(wrong, 0u) << "of " << reads << " reads";
    // After the last drop (scope 400) only row 0 is left.
    EXPECT_EQ(table->getRows()->count(), 1u);
}

TEST_F(Concurrency, FieldSetBatchesAreSeenWhole) {
    constexpr uint32_t kBatches = 2000;
    auto set = db->openFieldSet(id(u"fsUser"));
    ASSERT_TRUE(set);
    const NameId uid = id(u"dwUid");
    const NameId nick = id(u"strNick");
    const NameId stamp = id(u"dw64Stamp");

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t g = 1; g <= kBatches; ++g) {
            set->beginUpdate();
            set->setDword(uid, g);
            set->setString(nick, genText(g));
            set->setDword64(stamp, g);
            set->endUpdate();
        }
        done = true;
    });

    uint32_t reads = 0;
    uint32_t torn = 0;
    auto check = [&] {
        ++reads;
        // A reader that needs several columns together holds the lock
        // around its reads, as a batch.
        set->beginUpdate();
        const uint32_t g = set->getDword(uid);
        const bool whole = set->getDword64(stamp) == g && set->getString(nick) == (g == 0 ? u"" : genText(g));
        set->endUpdate();
        if (!whole) ++torn;
        // A single read is never half a write.
        const std::u16string text = set->getString(nick);
        if (!text.empty() && text.rfind(u"generation ", 0) != 0) ++torn;
    };
    while (!done) check();
    writer.join();
    check();
    EXPECT_EQ(torn, 0u) << "of " << reads << " reads";
    EXPECT_EQ(set->getDword(uid), kBatches);
}

TEST_F(Concurrency, WriteScopesOfSeveralThreadsExcludeEachOther) {
    // Each thread increments a counter column inside its own lock scopes; a
    // lost update would show in the total.
    constexpr int kThreads = 4;
    constexpr uint32_t kIncrements = 500;
    auto table = friends();
    const NameId gen = id(u"dwGen");
    table->getWriter()->addRow(RowKey{1});

    std::atomic<uint32_t> notices{0};
    table->subscribe([&](const Data::ChangeNotice& n) { notices += n.changed; });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            auto w = table->getWriter();
            for (uint32_t i = 0; i < kIncrements; ++i) {
                w->lock();
                auto row = w->findRow(RowKey{1});
                const uint32_t v = row->getDword(gen);
                std::this_thread::yield();
                row->setDword(gen, v + 1);
                w->unlock();
            }
        });
    }
    // Subscriptions come and go while notices are delivered.
    std::thread churn([&] {
        for (int i = 0; i < 500; ++i) table->unsubscribe(table->subscribe([](const Data::ChangeNotice&) {}));
    });
    for (auto& th : threads) th.join();
    churn.join();
    EXPECT_EQ(table->getRow(RowKey{1})->getDword(gen), kThreads * kIncrements);
    EXPECT_EQ(notices.load(), kThreads * kIncrements) << "one notice of one changed row per scope";
}

TEST_F(Concurrency, ContainersComeAndGoWhileReadersUseThem) {
    // Readers keep opening and reading the table while another thread
    // removes and recreates it, each time with one row written in one scope:
    // a reader holds a valid handle or null, and reads the table empty or
    // with exactly the row of one generation, never an older one than it
    // read before.
    constexpr uint32_t kGenerations = 300;
    const NameId name = id(u"tblFriend");
    const NameId key = id(u"dwId");
    const NameId text = id(u"strName");
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (uint32_t g = 0; g < kGenerations; ++g) {
            auto t = db->createTable(name);
            auto w = t->getWriter();
            w->lock();
            w->addRow(RowKey{g})->setString(text, genText(g));
            w->unlock();
            db->removeTable(name);
        }
        done = true;
    });
    uint32_t handles = 0;
    uint32_t wrong = 0;
    uint32_t newest = 0;
    while (!done) {
        auto t = db->openTable(name);
        if (!t) continue;
        ++handles;
        auto rows = t->getRows();
        if (rows->count() == 0) continue;
        auto row = rows->getRow(0);
        const uint32_t g = row->getDword(key);
        if (rows->count() != 1 || g >= kGenerations || g < newest || row->getString(text) != genText(g)) {
            ++wrong;
        }
        newest = std::max(newest, g);
    }
    churn.join();
    EXPECT_EQ(wrong, 0u) << "of " << handles << " handles";
    EXPECT_FALSE(db->openTable(name));
    EXPECT_TRUE(db->tables().empty());
}

TEST_F(Concurrency, SnapshotsLetGoOnAnotherThreadWhileBulkWritesCopyTheirRows) {
    // The writer rewrites every row with writeRows, generation after
    // generation; the reader takes snapshots and lets go of them on its own
    // thread, so that the rows copied into blocks and the blocks given back
    // cross threads. Every snapshot shows one generation whole.
    constexpr uint32_t kRows = 3000;  // a few blocks of rows
    constexpr uint32_t kGenerations = 60;
    auto table = friends();
    const NameId gen = id(u"dwGen");
    const NameId text = id(u"strName");
    std::vector<std::u16string> names(kGenerations + 1);
    for (uint32_t g = 0; g <= kGenerations; ++g) names[g] = genText(g) + std::u16string(40, u'.');

    class Generation final : public Data::IRowSource {
    public:
        Generation(NameId genCol, NameId textCol, const std::u16string& name, uint32_t g)
            : m_genCol(genCol), m_textCol(textCol), m_name(name), m_g(g) {}
        std::size_t rowCount() const override { return kRows; }
        uint32_t rowKey(std::size_t i) const override { return static_cast<uint32_t>(i); }
        std::size_t rowValues(std::size_t, const Data::CellValue** values) override {
            m_values[0] = Data::CellValue::dword(m_genCol, m_g);
            m_values[1] = Data::CellValue::string(m_textCol, m_name);
            *values = m_values;
            return 2;
        }

    private:
        NameId m_genCol, m_textCol;
        const std::u16string& m_name;
        uint32_t m_g;
        Data::CellValue m_values[2];
    };
    {
        Generation first(gen, text, names[0], 0);
        auto w = table->getWriter();
        w->lock();
        w->writeRows(first);
        w->unlock();
    }

    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto w = table->getWriter();
        for (uint32_t g = 1; g <= kGenerations; ++g) {
            Generation next(gen, text, names[g], g);
            w->lock();
            w->writeRows(next);
            w->unlock();
        }
        done = true;
    });

    uint32_t snapshots = 0;
    uint32_t torn = 0;
    auto check = [&] {
        auto rows = table->getRows();
        ++snapshots;
        const uint32_t g = rows->getRow(0)->getDword(gen);
        bool whole = rows->count() == kRows && g <= kGenerations;
        for (uint32_t i = 0; whole && i < rows->count(); ++i) {
            auto row = rows->getRow(i);
            whole = row->getDword(gen) == g && row->getString(text) == names[g];
        }
        if (!whole) ++torn;
    };
    while (!done) check();
    writer.join();
    check();
    EXPECT_EQ(torn, 0u) << "of " << snapshots << " snapshots";
    EXPECT_EQ(table->getRows()->getRow(kRows - 1)->getDword(gen), kGenerations);
}
