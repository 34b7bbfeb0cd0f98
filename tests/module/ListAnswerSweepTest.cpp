// The favourite list (4870) read in place against its decode, at sizes
// around every threshold of the in-place reading and the store's walk: the
// entries kept in the answer itself (16) or in vectors, the entries fetched
// ahead (8 either way), the radix sort of an order (from 256 entries, one
// pass per byte of the sids' span), the block reading of a body larger than
// 16 MiB (blocks of 1,024 entries, walked down when every row is new and up
// when every row is there) and the table's index shrinking between syncs.
// Each list goes in sid order and in no order; after each sync the table
// holds exactly one row per listed sid, every column that of the last entry
// of that sid in the decoded answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "protocol/LInfoSlistMessages.h"
#include "module/ModuleFixture.h"
#include "sox/Unpack.h"

namespace {

constexpr std::size_t kGatherFrom = std::size_t{16} << 20;  // a body larger than this is read a block at a time

// An entry's bytes on the wire besides its three texts.
constexpr std::size_t kFixedBytes = 37;

enum class Order { Ascending, Descending, Shuffled, ShuffledWithRepeats };

const char* nameOf(Order o) {
    switch (o) {
        case Order::Ascending:
            return "in sid order";
        case Order::Descending:
            return "descending";
        case Order::Shuffled:
            return "in no order";
        case Order::ShuffledWithRepeats:
            return "in no order, some sids twice";
    }
    return "";
}

uint32_t next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

// `n` sids from `least` to `least + span`, both ends among them (for n > 1;
// n at most span + 1).
std::vector<uint32_t> sidsOf(std::size_t n, Order order, uint32_t least = 1, uint32_t span = 0) {
    std::vector<uint32_t> sids(n);
    if (span == 0) {
        std::iota(sids.begin(), sids.end(), least);
    } else {
        uint32_t seed = static_cast<uint32_t>(n) * 7919u + span;
        std::map<uint32_t, bool> seen;
        for (std::size_t i = 0; i < n; ++i) {
            uint32_t sid = i == 0 ? least : i == 1 ? least + span : least + (next(seed) * 2654435761u) % span;
            while (seen.count(sid)) sid = least + (sid - least + 1) % (span + 1);
            seen[sid] = true;
            sids[i] = sid;
        }
        std::sort(sids.begin(), sids.end());
    }
    uint32_t seed = static_cast<uint32_t>(n) + 17u;
    switch (order) {
        case Order::Ascending:
            break;
        case Order::Descending:
            std::reverse(sids.begin(), sids.end());
            break;
        case Order::ShuffledWithRepeats:
            // Every fifth entry repeats the sid of an earlier one.
            for (std::size_t i = 5; i < n; i += 5) sids[i] = sids[next(seed) % i];
            [[fallthrough]];
        case Order::Shuffled:
            for (std::size_t i = n; i > 1; --i) std::swap(sids[i - 1], sids[next(seed) % i]);
            break;
    }
    return sids;
}

// The answer listing `sids`, every field of entry i its own; the custom
// logo addresses make the entries take `listBytes` in all (0: short ones).
PSyncSListRes answerOf(const std::vector<uint32_t>& sids, std::size_t listBytes = 0) {
    PSyncSListRes res;
    std::size_t fixed = 0;
    for (std::size_t i = 0; i < sids.size(); ++i) {
        PSListItem e;
        e.sid = sids[i];
        e.asid = sids[i] ^ 0x5A5A5A5Au;
        e.pid = static_cast<uint32_t>(i);
        e.users = 0xFFFFFFFFu - static_cast<uint32_t>(i);
        e.name = "n" + std::to_string(i);
        e.owner = static_cast<uint32_t>(i * 3 + 1);
        e.type = static_cast<uint32_t>(i % 256);
        e.limit = i % 2 == 0;
        e.isPublic = i % 3 == 0;
        e.logoIndex = static_cast<uint32_t>(i % 1000);
        e.custLogoUrl = "u" + std::to_string(i);
        e.remark = std::string(i % 5, 'r');
        e.collectedType = static_cast<uint32_t>(i % 7);
        fixed += kFixedBytes + e.name.size() + e.remark.size();
        res.list.push_back(std::move(e));
    }
    if (listBytes != 0) {
        EXPECT_GT(listBytes, fixed);
        const std::size_t texts = listBytes - fixed;
        for (std::size_t i = 0; i < res.list.size(); ++i) {
            std::string& url = res.list[i].custLogoUrl;
            const std::size_t size = texts / sids.size() + (i < texts % sids.size() ? 1 : 0);
            url.resize(size, static_cast<char>('a' + i % 26));
        }
    }
    res.trailer = 0xC0FFEE;
    return res;
}

}  // namespace

class ListAnswerSweep : public LoggedInModuleTest {
protected:
    // What differs between the favourite table and the decode of `body`
    // (empty when nothing): the first difference found.
    std::string differenceFrom(const std::string& body) {
        PSyncSListRes decoded;
        sox::unpackFromString(decoded, body);
        std::map<uint32_t, const PSListItem*> last;
        for (const PSListItem& e : decoded.list) last[e.sid] = &e;
        std::vector<uint32_t> expected;
        for (const auto& [sid, entry] : last) expected.push_back(sid);
        const std::vector<uint32_t> stored = sids(u"tblLoginSList");
        if (stored != expected) {
            return "the table holds " + std::to_string(stored.size()) + " sids, the list " +
                   std::to_string(expected.size());
        }
        for (const auto& [sid, e] : last) {
            auto r = row(u"tblLoginSList", sid);
            if (!r) return "no row of sid " + std::to_string(sid);
            const auto number = [&](const char16_t* column) { return r->getDword(col(column)); };
            const std::string where = "sid " + std::to_string(sid) + ": ";
            if (number(u"dwAsid") != e->asid) return where + "asid";
            if (number(u"dwPid") != e->pid) return where + "pid " + std::to_string(number(u"dwPid"));
            if (number(u"dwUsers") != e->users) return where + "users";
            if (number(u"dwOwner") != e->owner) return where + "owner";
            if (number(u"dwType") != e->type) return where + "type";
            if (r->getBool(col(u"bLimit")) != e->limit) return where + "limit";
            if (r->getBool(col(u"bPublic")) != e->isPublic) return where + "public";
            if (number(u"dwLogoIndex") != e->logoIndex) return where + "logo index";
            if (number(u"dwCollectedType") != e->collectedType) return where + "collected type";
            if (text(r, u"strName") != e->name) return where + "name " + text(r, u"strName");
            if (text(r, u"strCustLogoUrl") != e->custLogoUrl) return where + "custom logo address";
            if (text(r, u"strRemark") != e->remark) return where + "remark";
        }
        return "";
    }

    // Syncs `res` three times: after what the table held (some rows new,
    // some there, some gone), after an empty list (every row new) and again
    // (every row there); the table is checked after each.
    void syncAndCheck(const PSyncSListRes& res) {
        const std::string body = sox::packToString(res);
        for (const char* pass : {"after the list before", "after an empty list", "again"}) {
            SCOPED_TRACE(pass);
            if (std::string(pass) == "after an empty list") respond(4870, PSyncSListRes{});
            respondBytes(4870, body);
            const std::string difference = differenceFrom(body);
            ASSERT_EQ(difference, "");
        }
    }
};

// The thresholds of the in-place answer, the fetches ahead and the sort.
TEST_F(ListAnswerSweep, ListsAroundEachThresholdAreStoredEntryForEntry) {
    const std::size_t sizes[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 18, 31, 32, 33, 255, 256, 257, 300};
    for (std::size_t n : sizes) {
        for (Order order : {Order::Ascending, Order::Descending, Order::Shuffled, Order::ShuffledWithRepeats}) {
            SCOPED_TRACE(std::to_string(n) + " entries " + nameOf(order));
            syncAndCheck(answerOf(sidsOf(n, order)));
        }
    }
}

// The radix sort of an order takes one pass per byte of the span of the
// sids: spans about each byte boundary.
TEST_F(ListAnswerSweep, SidsSpanningEachNumberOfBytesAreStoredEntryForEntry) {
    const uint32_t spans[] = {0xFF, 0x100, 0xFFFF, 0x10000, 0xFFFFFF, 0x1000000, 0xFFFFFFFEu};
    for (uint32_t span : spans) {
        for (Order order : {Order::Shuffled, Order::ShuffledWithRepeats, Order::Ascending}) {
            const uint32_t least = span == 0xFFFFFFFEu ? 1 : 1000;
            // As many sids as the span holds, at most 300.
            const std::size_t n = std::min<std::size_t>(300, std::size_t{span} + 1);
            SCOPED_TRACE(std::to_string(n) + " sids over a span of " + std::to_string(span) + " " + nameOf(order));
            syncAndCheck(answerOf(sidsOf(n, order, least, span)));
        }
    }
}

// Bodies just under, at and just over the size from which an answer in no
// order is read a block at a time, and counts about one and two blocks of
// 1,024 entries with bodies over it.
TEST_F(ListAnswerSweep, LargeBodiesAroundTheBlockReadingAreStoredEntryForEntry) {
    struct Case {
        std::size_t entries;
        std::size_t listBytes;
        Order order;
    } cases[] = {
        {1025, kGatherFrom - 1, Order::Shuffled},   {1025, kGatherFrom, Order::Shuffled},
        {1025, kGatherFrom + 1, Order::Shuffled},   {1025, kGatherFrom + 1, Order::Ascending},
        {1023, kGatherFrom + 1, Order::Shuffled},   {1024, kGatherFrom + 1, Order::Shuffled},
        {2048, kGatherFrom + 1, Order::Shuffled},   {2049, kGatherFrom + 1, Order::Shuffled},
        {2049, kGatherFrom + 1, Order::Descending}, {1300, kGatherFrom + 1, Order::ShuffledWithRepeats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries " + nameOf(c.order) + ", " + std::to_string(c.listBytes) +
                     " bytes of entries");
        const PSyncSListRes res = answerOf(sidsOf(c.entries, c.order), c.listBytes);
        const std::string body = sox::packToString(res);
        {
            sox::Unpack u(body.data(), body.size());
            const PSyncSListView view(u);
            ASSERT_EQ(view.listBytes(), c.listBytes) << "the entries take what the case says";
        }
        syncAndCheck(res);
    }
}
