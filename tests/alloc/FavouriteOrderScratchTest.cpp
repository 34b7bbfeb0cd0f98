// The vectors a favourite list in no order is sorted with are kept from one
// sync to the next, and given back when far larger than a list needs: a
// second large sync in no order asks for none of that memory again, an
// answer in sid order lets go of all of it, and a list much smaller than the
// one before shrinks it. Bytes are counted by this executable's operator new
// (replaced_new/ReplacedNew.h) through the module's own onResponse.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fmbase/Log.h"
#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "frame/LInfoModule.h"
#include "logininfo/LInfoIds.h"
#include "protocol/LInfoSlistMessages.h"
#include "replaced_new/AllocationMeter.h"
#include "replaced_new/ReplacedNew.h"
#include "robustness/RobustnessSupport.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"

namespace {

constexpr uint32_t kUriFavourites = 4870;

// n favourites; in no order, the sids of entry i are a permutation of the
// ordered ones (7,919 is a prime that divides no count used here).
std::string favourites(uint32_t n, bool inOrder) {
    PSyncSListRes res;
    res.list.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = inOrder ? i : static_cast<uint32_t>((uint64_t{i} * 7919u) % n);
        PSListItem& e = res.list[i];
        e.sid = 10000000u + k * 7u;
        e.asid = 1000u + k;
        e.users = k % 5000u;
        e.name = "Channel of guild " + std::to_string(k);
        e.owner = 20000000u + k;
    }
    return sox::packToString(res);
}

class Quiet {
public:
    Quiet() {
        SetLogSink([](const LogRecord&) {});
    }
    ~Quiet() { SetLogSink(LogSink()); }
};

class FavouriteOrderScratch : public ::testing::Test {
protected:
    void SetUp() override {
        host.uid = kUid;
        module = std::make_unique<LInfoModule>(&host);
        host.loginState(linfo::kLoginStateLoggedIn);
        host.pump(*module);
        host.answers.clear();
    }
    void TearDown() override {
        host.loginState(linfo::kLoginStateSessionOver);
        module.reset();
        Data::dropDatabase(kUid);
    }

    // Syncs the list; the bytes in use after it.
    std::size_t sync(const std::string& body) {
        sox::BytesPacket packet(kUriFavourites, 200, body);
        module->onResponse(&packet);
        EXPECT_TRUE(host.packErrors.empty());
        return replaced_new::liveBytes();
    }
    uint32_t rows() {
        comptr<Data::IDatabase> db = Data::queryDatabase(kUid);
        comptr<Data::ITable> table = db ? db->openTable(insert_name_id(u"tblLoginSList")) : nullptr;
        return table ? table->getRows()->count() : 0;
    }

    static constexpr uint32_t kUid = 1001;
    Quiet quiet;
    robust::EmulatedHost host;
    std::unique_ptr<LInfoModule> module;
};

}  // namespace

TEST_F(FavouriteOrderScratch, ALargeListInNoOrderIsSortedInMemoryKeptFromTheSyncBefore) {
    // Below and above the size whose entries are read a block at a time.
    for (const uint32_t n : {20000u, 300000u}) {
        SCOPED_TRACE(std::to_string(n) + " entries");
        const std::string body = favourites(n, false);
        sync(body);
        std::size_t asked = 0;
        {
            sox::BytesPacket packet(kUriFavourites, 200, body);
            AllocationMeter meter;
            module->onResponse(&packet);
            asked = meter.total();
        }
        ASSERT_EQ(rows(), n);
        // The answer's own reading takes 12 bytes an entry (its sids and
        // places); the order made afresh took 24 to 32 more.
        EXPECT_LE(asked, std::size_t{16} * n);
    }
}

TEST_F(FavouriteOrderScratch, AnAnswerInOrderLetsGoOfTheSortingMemoryAndASmallerListShrinksIt) {
    constexpr uint32_t kLarge = 300000;
    constexpr uint32_t kSmall = 50000;
    const std::size_t kept = sync(favourites(kLarge, false));
    const std::size_t inOrder = sync(favourites(kLarge, true));
    ASSERT_EQ(rows(), kLarge);
    // The sids and their positions, and the sort's two vectors: 24 bytes an
    // entry (a list read a block at a time keeps no places).
    EXPECT_GE(kept, inOrder + std::size_t{20} * kLarge) << "the sorting memory was not let go";
    sync(favourites(kLarge, false));
    const std::size_t small = sync(favourites(kSmall, false));
    const std::size_t smallInOrder = sync(favourites(kSmall, true));
    ASSERT_EQ(rows(), kSmall);
    // What the small list keeps is its own size, not the large one's.
    EXPECT_LE(small, smallInOrder + std::size_t{40} * kSmall) << "the sorting memory kept the large list's size";
}
