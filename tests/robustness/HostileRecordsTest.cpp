// Hostile user-interface records: texts too long for the wire once
// converted, null pointer fields, unknown ids, and huge lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "RobustnessSupport.h"
#include "protocol/LInfoQlistMessages.h"
#include "logininfo/LInfoRecords.h"
#include "logininfo/LInfoRequests.h"
#include "logininfo/LInfoSendRecord.h"
#include "module/ModuleFixture.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"
#include "sox/PropSet.h"

namespace {

// A varstr holds at most 65535 bytes. U+4E2D takes three bytes in UTF-8, an
// unpaired surrogate becomes U+FFFD, three bytes too: 21846 of either are
// 65538 bytes on the wire from only 21846 UTF-16 units.
const std::u16string kWideTooLong(21846, u'\u4E2D');
// A high surrogate cannot pair with another high one, so each unit of this run is replaced on its
// own and none merges into a four-byte character: 21846 × 3 = 65538.
const std::u16string kSurrogatesTooLong(21846, static_cast<char16_t>(0xD800));
const std::u16string kWideLongest(21845, u'\u4E2D');  // 65535 bytes
// Byte strings go out without conversion, so here the count of characters is the count on the
// wire, and 65536 is the first length over the limit.
const std::string kBytesTooLong(65536, 'x');
const std::string kBytesLongest(65535, 'x');

// One request with one text field, sent with the text given.
struct TextCase {
    // Shown by SCOPED_TRACE, so a failure in the shared loop names the request and the field.
    const char* label;
    bool wide;  // a UTF-16 field the module converts, else a byte string
    // Gets both texts on each call, the UTF-16 one first, and uses the one that `wide` names. That
    // lets one loop drive both sorts of field.
    std::function<void(protocol::ILoginProtoMod&, const std::u16string&, const std::string&)> send;
};

}  // namespace

class HostileRecords : public LoggedInModuleTest {
protected:
    void SetUp() override {
        LoggedInModuleTest::SetUp();
        // Some rows, so that a change would show.
        PSyncQListRes quick;
        PQListItem item;
        item.sid = 7;
        item.name = "q";
        quick.list = {item};
        respond(2310, quick);
        host.clearRecords();
        log.clear();
    }

    // Static, so the cases capture no fixture: each gets the module as an argument when it is run.
    static std::vector<TextCase> textCases();

    // Sends through `send` and returns the pack errors it ended in, thrown
    // or reported by the host.
    std::size_t packErrorsOf(const std::function<void()>& send) {
        // An overlong text can fail in two places: in the module, which throws out of onRequest,
        // or in the host while it marshals, which lands in host.packErrors. Adding the two lets a
        // caller expect 1 without knowing which place a request uses. host.packErrors is not
        // emptied here, so callers clear the records first; an earlier case's error would
        // otherwise count again.
        std::size_t thrown = 0;
        try {
            send();
        } catch (const sox::PackError& e) {
            // Only sox::PackError is caught. Another exception type leaves this function and fails
            // the test instead of passing as a refusal.
            EXPECT_STREQ(e.what(), "push_varstr: varstr too big");
            ++thrown;
        }
        for (const std::string& e : host.packErrors) EXPECT_EQ(e, "push_varstr: varstr too big");
        return thrown + host.packErrors.size();
    }
};

// Each entry fills one text field with the text under test and leaves the rest at their defaults
// or at short valid values, so an error can come from that field alone. Local strings that a
// record points to live only until the lambda returns, so nothing may read them through the record
// after that.
std::vector<TextCase> HostileRecords::textCases() {
    using T = protocol::ILoginProtoMod;
    return {
        {"91001 applyGuild reason", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqApplyGuild r;
             r.sid = 5;
             r.reason = w;
             t.onRequest(&r);
         }},
        {"91002 inviteCodeApply code", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqInviteCodeApply r;
             r.code = w;
             t.onRequest(&r);
         }},
        {"91010 changeSidRemarkName remark", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqChangeSidRemarkName r;
             r.sid = 7;
             r.remark = w;
             t.onRequest(&r);
         }},
        {"91015 pipAllocateChannel name", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqPipAllocateChannel r;
             r.name = w;
             t.onRequest(&r);
         }},
        {"91016 pipAllocateChannel2 second text", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqPipAllocateChannel2 r;
             r.text2 = w;
             t.onRequest(&r);
         }},
        {"91016 pipAllocateChannel2 third text", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqPipAllocateChannel2 r;
             r.text3 = w;
             t.onRequest(&r);
         }},
        {"91018 pipReleaseChannelName name", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqPipReleaseChannelName r;
             r.name = w;
             t.onRequest(&r);
         }},
        {"91023 pipRegisterUser first text", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqPipRegisterUser r;
             r.text1 = w;
             t.onRequest(&r);
         }},
        {"91023 pipRegisterUser second text", true,
         [](T& t, const std::u16string& w, const std::string&) {
             LInfoReqPipRegisterUser r;
             r.text2 = w;
             t.onRequest(&r);
         }},
        {"91020 pipAuthToken", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqPipAuthToken r;
             r.bytes = b;
             t.onRequest(&r);
         }},
        {"91021 pipGetInfoGeneric", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqPipGetInfoGeneric r;
             r.bytes = b;
             t.onRequest(&r);
         }},
        {"91022 pipSetInfoGeneric", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqPipSetInfoGeneric r;
             r.bytes = b;
             t.onRequest(&r);
         }},
        {"91024 getComponentInfo item text", false,
         [](T& t, const std::u16string&, const std::string& b) {
             // The long text sits between two short ones, so the error arises after the first item
             // was already acceptable. This shows that a partly packed list is not sent.
             const std::vector<LInfoComponentItem> items = {{1, "a"}, {2, b}, {3, "c"}};
             LInfoReqGetComponentInfo r;
             r.items = &items;
             t.onRequest(&r);
         }},
        {"91025 getTemplateInfo text", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqGetTemplateInfo r;
             r.text = &b;
             t.onRequest(&r);
         }},
        {"91030 pushDataToServer key", false,
         [](T& t, const std::u16string&, const std::string& b) {
             // Must be set: a null `data` makes the module ignore the request, as
             // NullPointerFieldsAreIgnored checks, and the case would then count 0 errors where 1
             // is expected.
             const std::string data = "d";
             LInfoReqPushDataToServer r;
             r.key = &b;
             r.data = &data;
             t.onRequest(&r);
         }},
        {"91030 pushDataToServer data", false,
         [](T& t, const std::u16string&, const std::string& b) {
             const std::string key = "k";
             LInfoReqPushDataToServer r;
             r.key = &key;
             r.data = &b;
             t.onRequest(&r);
         }},
        {"91030 pushDataToServer key, anti-service path", false,
         [](T& t, const std::u16string&, const std::string& b) {
             const std::string data = "d";
             LInfoReqPushDataToServer r;
             r.key = &b;
             r.data = &data;
             // The flag selects the anti-service path. Both texts are tried there again, since a
             // refusal on the ordinary path proves nothing about this one.
             r.flag = 1;
             t.onRequest(&r);
         }},
        {"91030 pushDataToServer data, anti-service path", false,
         [](T& t, const std::u16string&, const std::string& b) {
             const std::string key = "itna/biz";
             LInfoReqPushDataToServer r;
             r.key = &key;
             r.data = &b;
             r.flag = 1;
             t.onRequest(&r);
         }},
        {"91033 sendServiceText", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqSendServiceText r;
             r.text = &b;
             t.onRequest(&r);
         }},
        {"91034 getOnlineStatus", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqGetOnlineStatus r;
             r.text = &b;
             t.onRequest(&r);
         }},
        {"91035 kickSomeClient first", false,
         [](T& t, const std::u16string&, const std::string& b) {
             // The pointer not under test needs a real string here too, because the request is
             // ignored when either one is null.
             const std::string other = "o";
             LInfoReqKickSomeClient r;
             r.first = &b;
             r.second = &other;
             t.onRequest(&r);
         }},
        {"91035 kickSomeClient second", false,
         [](T& t, const std::u16string&, const std::string& b) {
             const std::string other = "o";
             LInfoReqKickSomeClient r;
             r.first = &other;
             r.second = &b;
             t.onRequest(&r);
         }},
        {"91038 setRoamConfig", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqSetRoamConfig r;
             r.text = &b;
             t.onRequest(&r);
         }},
        {"91039 setRoamConfig2", false,
         [](T& t, const std::u16string&, const std::string& b) {
             LInfoReqSetRoamConfig2 r;
             r.text = &b;
             t.onRequest(&r);
         }},
    };
}

// A text longer than 65535 bytes once converted ends in the pack error
// (thrown out of onRequest or met by the host while it marshals): nothing is
// sent, nothing posted, nothing written. One byte less is sent.
TEST_F(HostileRecords, TextsTooLongAfterConversionEndInThePackErrorAndChangeNothing) {
    const std::string storeBefore = robust::storeText(host.uid);
    // With an empty store the later comparisons would hold even if there had been no rows to
    // damage.
    ASSERT_FALSE(storeBefore.empty());
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.label);
        // Converted fields get two inputs, one of valid characters and one of unpaired surrogates,
        // because the length must be judged after replacement as well as after plain conversion.
        // The unused half of each pair stays empty.
        const std::vector<std::pair<std::u16string, std::string>> tooLong =
            c.wide ? std::vector<std::pair<std::u16string, std::string>>{{kWideTooLong, ""}, {kSurrogatesTooLong, ""}}
                   : std::vector<std::pair<std::u16string, std::string>>{{u"", kBytesTooLong}};
        for (const auto& text : tooLong) {
            host.clearRecords();
            // Made anew for each text, so that its count covers this one send and not the notices
            // of an earlier one.
            robust::NoticeCounter notices(host.uid);
            // Exactly one: 0 would mean the text was accepted, and 2 that the request failed in
            // the module and again in the host.
            EXPECT_EQ(packErrorsOf([&] { c.send(*module, text.first, text.second); }), 1u);
            EXPECT_TRUE(host.sent.empty());
            EXPECT_TRUE(host.events.empty()) << "first event: " << (host.events.empty() ? 0 : host.events[0].id);
            EXPECT_EQ(notices.count(), 0u);
            EXPECT_EQ(robust::storeText(host.uid), storeBefore);
        }

        // Drops the errors of the refused sends above, which packErrorsOf would otherwise add to
        // this result.
        host.clearRecords();
        EXPECT_EQ(packErrorsOf([&] { c.send(*module, kWideLongest, kBytesLongest); }), 0u);
        ASSERT_EQ(host.sent.size(), 1u);
        // Searches the whole body because the field's offset differs between requests. For a wide
        // field the text is converted first, to the 65535 bytes expected on the wire.
        // `storeBefore` is not taken again after this send, so the next case's comparison also
        // fails if an accepted request wrote to the store.
        EXPECT_NE(host.sent[0].body.find(c.wide ? ProtoA2U::app2net(kWideLongest) : kBytesLongest), std::string::npos);
    }
}

// Every pointer field of every record, null while the others are set: the
// request does nothing at all.
TEST_F(HostileRecords, NullPointerFieldsAreIgnored) {
    // The lambdas below capture these locals by reference. `text` fills the pointers that are not
    // under test; `items` and `values` serve the sends at the end.
    const std::string text = "t";
    const std::vector<LInfoComponentItem> items = {{1, "a"}};
    const std::vector<uint32_t> values = {1, 2};
    const std::string storeBefore = robust::storeText(host.uid);
    struct Case {
        const char* label;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"91012 without a message",
         [&] {
             // Only the uid is set. The cases count on the records' pointer fields starting out
             // null, so a field left unmentioned is the one under test.
             LInfoReqUpdateUInfo r;
             r.uid = 1001;
             request(&r);
         }},
        {"91024 without items",
         [&] {
             LInfoReqGetComponentInfo r;
             request(&r);
         }},
        {"91025 without text",
         [&] {
             LInfoReqGetTemplateInfo r;
             request(&r);
         }},
        {"91029 without values",
         [&] {
             LInfoReqAirTicketBatchGetSid r;
             request(&r);
         }},
        {"91030 without key",
         [&] {
             // Records with two pointers get one case for each: a module that checked only `key`
             // would pass this case and fail the next.
             LInfoReqPushDataToServer r;
             r.data = &text;
             request(&r);
         }},
        {"91030 without data",
         [&] {
             LInfoReqPushDataToServer r;
             r.key = &text;
             request(&r);
         }},
        {"91030 without either, anti-service path",
         [&] {
             // The flag leads to the other path, which must cope with null pointers just as the
             // ordinary one does.
             LInfoReqPushDataToServer r;
             r.flag = 1;
             request(&r);
         }},
        {"91031 without packet",
         [&] {
             LInfoReqSendXJOpenLinkMsg r;
             request(&r);
         }},
        {"91033 without text",
         [&] {
             LInfoReqSendServiceText r;
             request(&r);
         }},
        {"91034 without text",
         [&] {
             LInfoReqGetOnlineStatus r;
             request(&r);
         }},
        {"91035 without first",
         [&] {
             LInfoReqKickSomeClient r;
             r.second = &text;
             request(&r);
         }},
        {"91035 without second",
         [&] {
             LInfoReqKickSomeClient r;
             r.first = &text;
             request(&r);
         }},
        {"91038 without text",
         [&] {
             LInfoReqSetRoamConfig r;
             request(&r);
         }},
        {"91039 without text",
         [&] {
             LInfoReqSetRoamConfig2 r;
             request(&r);
         }},
        {"a null record", [&] { request(nullptr); }},
        {"a null packet", [&] { module->onResponse(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.clearRecords();
        log.clear();
        robust::NoticeCounter notices(host.uid);
        EXPECT_NO_THROW(c.send());
        EXPECT_TRUE(host.sent.empty());
        // Shows that the host was not even handed a half-filled message: one that failed to
        // marshal would be listed here and not in `sent`.
        EXPECT_TRUE(host.packErrors.empty());
        EXPECT_TRUE(host.events.empty());
        // Ignored records leave no log line, unlike a packet with an unknown URI, which leaves
        // one.
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(notices.count(), 0u);
    }
    // One comparison after the loop covers all the cases, since none of them may write; unlike the
    // checks inside the loop, it does not tell which case did.
    EXPECT_EQ(robust::storeText(host.uid), storeBefore);
    // The same records with their pointers set do send (the cases above are
    // not empty by accident).
    LInfoReqGetComponentInfo withItems;
    withItems.items = &items;
    request(&withItems);
    LInfoReqAirTicketBatchGetSid withValues;
    withValues.values = &values;
    request(&withValues);
    // The last case cleared the records and sent nothing, so the list holds just these two sends,
    // in the order they were made.
    EXPECT_EQ(sentUris(), (std::vector<uint32_t>{426, 888}));
}

// Ids the module does not register do nothing, whatever follows the id.
TEST_F(HostileRecords, UnknownRequestIdsAreIgnored) {
    struct Unknown {
        uint32_t id;
        uint32_t junk[8];
    };
    // The gaps of the table, one past its last id, and ids far outside it.
    const uint32_t pastLast = linfo::kLastRequestId + 1;
    for (uint32_t id : {0u, 1u, 90999u, 91040u, 91041u, 91044u, 91059u, pastLast, 91100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        host.clearRecords();
        log.clear();
        Unknown r{id, {1, 2, 3, 4, 5, 6, 7, 8}};
        EXPECT_NO_THROW(request(&r));
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(host.events.empty());
        EXPECT_TRUE(log.lines().empty());
    }
}

namespace {

// A host that marshals what the module sends and keeps only its size and
// checksum: a huge request costs the host no more than its bytes.
class LeanHost : public TestHost {
public:
    // Marshals during the call and keeps nothing of the record or its payload; the buffer is freed
    // on return. It replaces the base host's handling, so tests with this host read these lists
    // and not `sent`.
    void sendRequest(const void* record) override {
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        // A failed ASSERT leaves only this function, not the test that made the request; the test
        // then fails on its own checks of the lists as well.
        ASSERT_EQ(r.id, linfo::kSendMessage);
        try {
            PackBuffer buffer;
            sox::Pack pack(buffer);
            // Comes before the four push_backs, so an error thrown while packing adds to none of
            // them. The lists stay equally long, and an entry in `uris` means a message that was
            // packed whole.
            static_cast<const sox::Marshallable*>(r.payload)->marshal(pack);
            uris.push_back(r.uri);
            sizes.push_back(pack.size());
            heads.push_back(std::string(pack.data(), pack.size() < 16 ? pack.size() : 16));
            // Each step takes sum × 31 + byte, modulo 2^64, so order counts: bytes 1, 2 give 33
            // and bytes 2, 1 give 63. The cast keeps bytes from 0x80 up from being added as
            // negative numbers where char is signed, and uint64_t{0} makes the running sum 64 bits
            // wide.
            sums.push_back(std::accumulate(pack.data(), pack.data() + pack.size(), uint64_t{0},
                                           [](uint64_t s, char c) { return s * 31 + static_cast<unsigned char>(c); }));
        } catch (const sox::PackError& e) {
            // The error ends here and does not travel back through onRequest, so the tests look
            // for it in packErrors.
            packErrors.push_back(e.what());
        }
    }
    // Parallel lists: index i in each of the four describes the same message.
    std::vector<uint32_t> uris;
    std::vector<std::size_t> sizes;
    std::vector<std::string> heads;
    std::vector<uint64_t> sums;
};

// Must stay the same calculation as in LeanHost::sendRequest, because the two results are
// compared.
uint64_t checksum(const std::string& bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), uint64_t{0},
                           [](uint64_t s, char c) { return s * 31 + static_cast<unsigned char>(c); });
}

}  // namespace

// Runs the module against a LeanHost, logged in and with its login traffic dropped, so that the
// first entry in each list is the request a test sends.
class HugeLists : public ::testing::Test {
protected:
    void SetUp() override {
        host.uid = 1001;
        module = std::make_unique<LInfoModule>(&host);
        host.loginState(5);
        // Login sends the first syncs through the same host, and those would otherwise stand at
        // index 0.
        host.uris.clear();
        host.sizes.clear();
        host.sums.clear();
        host.heads.clear();
    }
    void TearDown() override {
        // The logout needs a living module to receive it, so it comes before the reset. It also
        // closes the user's database, which would otherwise be left for the next test.
        host.loginState(12);
        module.reset();
    }
    LogCapture log;
    LeanHost host;
    // Declared after the host it points to, so it is destroyed first even if TearDown did not
    // reset it.
    std::unique_ptr<LInfoModule> module;
};

// 91029 with millions of values: sent whole, in one message of 4 bytes a
// value, and the send takes no more memory than a few copies of the list.
TEST_F(HugeLists, AirTicketBatchOfMillionsOfValuesIsSentWithBoundedMemory) {
    constexpr std::size_t kValues = std::size_t{8} << 20;  // 32 MiB of values
    std::vector<uint32_t> values(kValues);
    // Gives the values 1 to 8388608, no two alike, so a lost, repeated or swapped value shows in
    // the checksum.
    std::iota(values.begin(), values.end(), 1u);
    const std::size_t listBytes = kValues * sizeof(uint32_t);
    std::string expected;
    // Reserved in full, 33554436 bytes, so that the string does not grow by reallocation and hold
    // two large buffers at once.
    expected.reserve(4 + listBytes);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The count goes first, lowest byte first: 8388608 is 0x00800000 and becomes 00 00 80 00. The
    // 16-byte head is this count followed by the values 1, 2 and 3.
    put32(static_cast<uint32_t>(kValues));
    for (uint32_t v : values) put32(v);
    const uint64_t expectedSum = checksum(expected);
    const std::string expectedHead = expected.substr(0, 16);
    // Assigning a new string gives the 32 MiB back before the measurement; clear() could keep the
    // capacity.
    expected = std::string();

    const std::size_t peakBefore = robust::peakResident();
    LInfoReqAirTicketBatchGetSid r;
    r.values = &values;
    module->onRequest(&r);
    // Compared below with two and a half times the list, which is 80 MiB for these 32 MiB.
    const std::size_t peakDuring = robust::peakResident() - peakBefore;

    // An ASSERT, because the checks below read index 0, which does not exist if nothing was sent.
    ASSERT_EQ(host.uris, (std::vector<uint32_t>{888}));
    EXPECT_TRUE(host.packErrors.empty());
    EXPECT_EQ(host.sizes[0], 4 + listBytes);
    EXPECT_EQ(host.heads[0], expectedHead);
    EXPECT_EQ(host.sums[0], expectedSum);
#if !defined(LINFO_SANITIZED)
    // The module's copy of the list and the host's buffer, with room to
    // spare. (Under a sanitizer the process's memory counts its shadow too.)
    EXPECT_LE(peakDuring, listBytes * 5 / 2)
        << "peak grew by " << (peakDuring >> 20) << " MiB for a list of " << (listBytes >> 20) << " MiB";
#else
    (void)peakDuring;
#endif
}

// 91024 with a million items: sent whole; with one item too long among them,
// refused with the pack error and nothing sent.
TEST_F(HugeLists, ComponentInfoOfAMillionItemsIsSentOrRefusedWhole) {
    constexpr std::size_t kItems = std::size_t{1} << 20;
    std::vector<LInfoComponentItem> items(kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
        items[i].number = static_cast<uint32_t>(i);
        // The texts differ in length, from 11 characters for item 0 to 17 for item 1048575, so the
        // expected size has to be added up item by item.
        items[i].text = "component-" + std::to_string(i);
    }
    std::size_t itemBytes = 0;
    // Four bytes of number, two of text length, then the text: item 0 takes 4 + 2 + 11 = 17 bytes.
    for (const LInfoComponentItem& item : items) itemBytes += 4 + 2 + item.text.size();

    const std::size_t peakBefore = robust::peakResident();
    LInfoReqGetComponentInfo r;
    r.items = &items;
    module->onRequest(&r);
    const std::size_t peakDuring = robust::peakResident() - peakBefore;
    ASSERT_EQ(host.uris, (std::vector<uint32_t>{426}));
    // kind, uid, zero, value106, wanIp, the empty text, the count, the items.
    EXPECT_EQ(host.sizes[0], 1 + 4 + 4 + 2 + 4 + 2 + 4 + itemBytes);
    EXPECT_TRUE(host.packErrors.empty());
    std::size_t listMemory = 0;
    // Capacity is added even for a text short enough to be kept inside its string object, so the
    // estimate errs on the high side.
    for (const LInfoComponentItem& item : items) listMemory += sizeof item + item.text.capacity() + 1;
#if !defined(LINFO_SANITIZED)
    EXPECT_LE(peakDuring, listMemory * 3) << "peak grew by " << (peakDuring >> 20) << " MiB";
#else
    (void)peakDuring;
    (void)listMemory;
#endif

    // One byte over the limit, in item 524288, so half the list packs well before the error comes.
    items[kItems / 2].text.assign(65536, 'x');
    host.uris.clear();
    host.sizes.clear();
    // The record still points to `items`, so it carries the changed text without being filled
    // again.
    module->onRequest(&r);
    EXPECT_TRUE(host.uris.empty());
    // packErrors was found empty after the first send, so this one entry belongs to the second.
    EXPECT_EQ(host.packErrors, (std::vector<std::string>{"push_varstr: varstr too big"}));
}
