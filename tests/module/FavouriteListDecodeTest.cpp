// The favourite-list answer (4870) decoded from every strict prefix of a
// body, into a fresh message and into one that held a longer list before:
// each prefix fails at the field it cuts, with that field's error, having
// consumed exactly the fields before it, and keeping the entries read whole.
// The expected failure comes from the body's layout (each field's place and
// width, from the sample's own values), not from the decoder.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/LInfoSlistMessages.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"

namespace {

PSListItem entry(uint32_t sid, std::string name, std::string url, std::string remark) {
    PSListItem e;
    e.sid = sid;
    e.asid = sid + 1;
    e.pid = 0xFFFFFFFFu;
    e.users = 42;
    e.name = std::move(name);
    e.owner = 0x01020304u;
    e.type = 3;
    e.limit = true;
    e.isPublic = false;
    e.logoIndex = 7;
    e.custLogoUrl = std::move(url);
    e.remark = std::move(remark);
    e.collectedType = 2;
    return e;
}

// Texts empty, short (held in the string itself) and long (on the heap).
PSyncSListRes sample() {
    PSyncSListRes res;
    res.list.push_back(entry(1, "", "", ""));
    res.list.push_back(entry(2, "short", "http://img.example.com/logo/0000000002.png", "mine"));
    res.list.push_back(entry(3, "Channel of guild 3, a long name", "", "a remark longer than a short string"));
    res.trailer = 0xCAFEF00Du;
    return res;
}

// One field of the body: where it starts, its bytes, and for a text the
// width of its count (0 for a number or flag).
struct Place {
    std::size_t start;
    std::size_t bytes;
    std::size_t count;
    const char* error;  // a number's or flag's error when cut
    std::size_t entry;  // the entry it belongs to (the list's count and the trailer: the entries before them)
};

std::vector<Place> layout(const PSyncSListRes& res) {
    std::vector<Place> out;
    std::size_t at = 0;
    auto number = [&](std::size_t width, const char* error, std::size_t e) {
        out.push_back({at, width, 0, error, e});
        at += width;
    };
    auto text = [&](const std::string& s, std::size_t e) {
        out.push_back({at, 2 + s.size(), 2, nullptr, e});
        at += 2 + s.size();
    };
    number(4, "pop_uint32: not enough data", 0);
    for (std::size_t i = 0; i < res.list.size(); ++i) {
        const PSListItem& e = res.list[i];
        for (int k = 0; k < 4; ++k) number(4, "pop_uint32: not enough data", i);  // sid, asid, pid, users
        text(e.name, i);
        number(4, "pop_uint32: not enough data", i);                             // owner
        for (int k = 0; k < 3; ++k) number(1, "pop_uint8: not enough data", i);  // type, limit, isPublic
        number(4, "pop_uint32: not enough data", i);                             // logoIndex
        text(e.custLogoUrl, i);
        text(e.remark, i);
        number(4, "pop_uint32: not enough data", i);  // collectedType
    }
    number(4, "pop_uint32: not enough data", res.list.size());  // trailer
    return out;
}

// What decoding a prefix of k bytes must end in: the error, the bytes left
// in the reader and the number of entries kept.
struct Outcome {
    std::string error;
    std::size_t left = 0;
    std::size_t kept = 0;
};

Outcome expected(const std::vector<Place>& places, std::size_t k) {
    for (const Place& p : places) {
        if (p.start + p.bytes <= k) continue;
        // A text whose count is whole but whose bytes are not fails at its
        // bytes, its count not consumed.
        const char* error = p.count == 0            ? p.error
                            : k < p.start + p.count ? "pop_uint16: not enough data"
                                                    : "pop_fetch_ptr: not enough data";
        return {error, k - p.start, p.entry};
    }
    ADD_FAILURE() << "a prefix of " << k << " bytes holds the whole body";
    return {};
}

// The entries as their bytes, to compare them whole.
std::vector<std::string> entryBytes(const std::vector<PSListItem>& list, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n && i < list.size(); ++i) out.push_back(sox::packToString(list[i]));
    return out;
}

}  // namespace

TEST(FavouriteListDecode, EveryPrefixFailsAtTheFieldItCutsWithThatFieldsBytesLeft) {
    const PSyncSListRes source = sample();
    const std::string body = sox::packToString(source);
    const std::vector<Place> places = layout(source);
    ASSERT_EQ(places.back().start + places.back().bytes, body.size()) << "the layout covers the body";
    struct Form {
        const char* name;
        bool reused;
    };
    for (const Form form : {Form{"fresh", false}, Form{"reused", true}}) {
        SCOPED_TRACE(form.name);
        for (std::size_t k = 0; k < body.size(); ++k) {
            SCOPED_TRACE("prefix of " + std::to_string(k) + " bytes");
            PSyncSListRes m;
            if (form.reused) {
                // A longer list before, whose entries are decoded over.
                for (uint32_t i = 0; i < 5; ++i) m.list.push_back(entry(100 + i, "old", "old url", "old remark"));
            }
            const std::vector<std::string> before = entryBytes(m.list, m.list.size());
            sox::Unpack u(body.data(), k);
            std::string error = "<decoded>";
            try {
                m.unmarshal(u);
            } catch (const sox::UnpackError& e) {
                error = e.what();
            }
            const Outcome want = expected(places, k);
            EXPECT_EQ(error, want.error);
            EXPECT_EQ(u.remaining(), want.left);
            if (k < places.front().bytes) {
                // The list's count is cut: the list is as it was.
                EXPECT_EQ(entryBytes(m.list, m.list.size()), before);
            } else {
                // The entries read whole are kept, the one cut short is not.
                EXPECT_EQ(entryBytes(m.list, m.list.size()), entryBytes(source.list, want.kept));
            }
        }
    }
    // The whole body, fresh and over a longer list.
    for (const bool reused : {false, true}) {
        PSyncSListRes m;
        if (reused) m.list.resize(6, entry(9, "x", "y", "z"));
        sox::Unpack u(body.data(), body.size());
        m.unmarshal(u);
        EXPECT_EQ(u.remaining(), 0u);
        EXPECT_EQ(sox::packToString(m), body);
    }
}
