// A list answer read in place (LInfoListAnswer) against the decode of the
// same bytes: the same entries, numbers and texts, and for every body cut
// short the same failure at the same field.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "protocol/LInfoSlistMessages.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "sox/Unpack.h"

namespace {

// Gives the sample both tests pack: five generated entries plus a copy of the second, six in all,
// with values picked so that a swapped, narrowed or shifted field changes the comparison.
PSyncSListRes answer() {
    PSyncSListRes res;
    const char* names[] = {"", "one", "\xE9\xA2\x91\xE9\x81\x93", "a name longer than fifteen bytes"};
    for (uint32_t i = 0; i < 5; ++i) {
        PSListItem e;
        e.sid = 50 - i * 7;  // in no order of sid
        e.asid = 1000 + i;
        e.pid = i * 3;
        // Runs from 4294967295 down to 4294967291, so a signed or narrower read would not match.
        e.users = 0xFFFFFFFFu - i;
        // The fifth entry wraps round to the empty name. The others cover a short name, six bytes
        // of UTF-8 and a text of over fifteen bytes.
        e.name = names[i % 4];
        e.owner = 77 + i;
        e.type = 0xF0 + i;
        e.limit = i % 2 == 0;
        e.isPublic = i % 3 == 0;
        e.logoIndex = i;
        e.custLogoUrl = i % 2 ? "http://logo/" + std::to_string(i) : "";
        e.remark = std::string(i, 'r');
        e.collectedType = 9 - i;
        res.list.push_back(e);
    }
    res.list.push_back(res.list[1]);  // a repeated entry
    res.trailer = 7;
    return res;
}

// What reading `bytes` one way or the other throws ("" when nothing).
template <class Read>
std::string failureOf(Read&& read) {
    // Another exception type is not caught here and fails the test by itself. The returned text is
    // what lets two ways of reading be compared.
    try {
        read();
    } catch (const sox::UnpackError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ListAnswer, ReadsTheEntriesTheDecodeGives) {
    const PSyncSListRes sent = answer();
    const std::string body = sox::packToString(sent);
    sox::Unpack u(body.data(), body.size());
    const PSyncSListView view(u);
    // Must stop the test on a mismatch, since the loop uses the view's size to index the sent
    // list.
    ASSERT_EQ(view.size(), sent.list.size());
    for (std::size_t i = 0; i < view.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const PSListItem& e = sent.list[i];
        EXPECT_EQ(view.keys()[i], e.sid);
        PSListItem read;
        std::string_view texts[PSyncSListView::kTexts];
        view.entryAt(view.place(i), read, texts);
        // Packing both sides compares the numbers and flags in one step. The texts are cleared in
        // the expected copy because entryAt hands them out through `texts` and leaves the strings
        // of `read` empty.
        EXPECT_EQ(sox::packToString(read), sox::packToString([&] {
                      PSListItem numbers = e;
                      numbers.name.clear();
                      numbers.custLogoUrl.clear();
                      numbers.remark.clear();
                      return numbers;
                  }()))
            << "the numbers and flags";
        EXPECT_EQ(texts[PSyncSListView::textIndex(&PSListItem::name)], e.name);
        EXPECT_EQ(texts[PSyncSListView::textIndex(&PSListItem::custLogoUrl)], e.custLogoUrl);
        EXPECT_EQ(texts[PSyncSListView::textIndex(&PSListItem::remark)], e.remark);
    }
    EXPECT_EQ(PSyncSListView::kTexts, 3u);
    EXPECT_EQ(PSyncSListView::textIndex(&PSListItem::name), 0u);
    EXPECT_EQ(PSyncSListView::textIndex(&PSListItem::remark), 2u);
}

TEST(ListAnswer, ABodyCutShortFailsWhereTheDecodeFails) {
    const std::string body = sox::packToString(answer());
    std::size_t failures = 0;
    // Goes from the empty body up to and including the full one, so the last round is the one that
    // must succeed both ways.
    for (std::size_t n = 0; n <= body.size(); ++n) {
        SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
        const std::string_view prefix(body.data(), n);
        const std::string decode = failureOf([&] {
            PSyncSListRes res;
            sox::unpackFromString(res, prefix);
        });
        const std::string inPlace = failureOf([&] {
            sox::Unpack u(prefix.data(), prefix.size());
            const PSyncSListView view(u);
        });
        EXPECT_EQ(inPlace, decode);
        failures += decode.empty() ? 0u : 1u;
    }
    EXPECT_EQ(failures, body.size()) << "only the whole body reads";
    // A count that the bytes cannot hold fails as the decode does too.
    std::string huge = body;
    // The count 6 is stored low byte first, so changing its fourth byte makes it 0x7F000006, over
    // two billion entries.
    huge[3] = '\x7F';
    sox::Unpack u(huge.data(), huge.size());
    EXPECT_EQ(failureOf([&] { const PSyncSListView view(u); }), failureOf([&] {
                  PSyncSListRes res;
                  sox::unpackFromString(res, huge);
              }));
}
