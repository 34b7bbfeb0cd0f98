// The emulated services, driven as the module drives them: requests are the
// module's request messages as sox::packToString marshals them, answers are
// decoded with the module's response messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoMessageCatalog.h"
#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "emulator/DemoAccount.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorGuildService.h"
#include "emulator/EmulatorSlistService.h"
#include "emulator/EmulatorState.h"
#include "emulator/EmulatorUserService.h"
#include "sox/PropSet.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

constexpr uint32_t kUid = 1001;
const char* const kCredential = "demo-credential";
// Base for the clock tests, which set emu.state().time to a few seconds past it, so that expected
// timestamps are exact.
constexpr uint32_t kTime = 1700000000;

// Looks at the body alone and leaves URI and code to the caller, so it also serves pushes and
// answers sent with a fault code.
template <class Res>
Res decodeAs(const EmulatorPacket& p) {
    Res r;
    sox::unpackFromString(r, p.body);
    // The answer is exactly the message: nothing before, nothing after.
    EXPECT_EQ(sox::packToString(r), p.body);
    return r;
}

// Helpers such as favourites() and guilds() read the state back through requests, so a test can
// change something and then see what a client would see. They go through ask(), which insists on
// one undelayed answer with code 200; tests of drops, delays and other codes call send() and
// inspect the packets themselves. Each test has its own emu in the demo state.
class EmulatorTest : public ::testing::Test {
protected:
    std::vector<EmulatorPacket> send(uint32_t uri, const std::string& service, const sox::Marshallable& m) {
        return emu.onRequest(uri, service, sox::packToString(m));
    }

    // The one answer of a request, with result code 200, decoded.
    template <class Res>
    Res ask(uint32_t uri, const std::string& service, const sox::Marshallable& m, uint32_t answerUri) {
        std::vector<EmulatorPacket> ps = send(uri, service, m);
        // Recorded with ADD_FAILURE because ASSERT macros can't be used in a function that returns
        // a value. The default message lets the caller go on without touching ps[0].
        if (ps.size() != 1) {
            ADD_FAILURE() << "request " << uri << " got " << ps.size() << " answers";
            return Res{};
        }
        EXPECT_EQ(ps[0].uri, answerUri);
        EXPECT_EQ(ps[0].code, 200u);
        EXPECT_EQ(ps[0].delayMs, 0u);
        return decodeAs<Res>(ps[0]);
    }

    // The credential is the caller's own even when uid names another user, so the default argument
    // suits both kinds of lookup.
    PGetAndCheckUInfoRes profile(uint32_t uid, const std::string& passwd = kCredential) {
        PGetAndCheckUInfoReq req;
        req.ver = 3;
        req.uid = uid;
        req.passwd = passwd;
        return ask<PGetAndCheckUInfoRes>(1795, "UInfo", req, 2051);
    }

    // The request is packed as a plain PropSet holding only the keys to change. Request and answer
    // share URI 515.
    PUpdateUInfoRes update(const EmulatorProfile& changes) {
        PropSet req;
        req.props = changes;
        return ask<PUpdateUInfoRes>(515, "UInfo", req, 515);
    }

    PSyncSListRes favourites() { return ask<PSyncSListRes>(4614, "SList", PEmpty(), 4870); }

    PSyncMListRes guilds(uint32_t uid = kUid) {
        PSyncMListReq req;
        req.uid = uid;
        return ask<PSyncMListRes>(2311, "SList", req, 2567);
    }

    PSyncLeaveListRes leaveList() { return ask<PSyncLeaveListRes>(62727, "SList", PSyncLeaveListReq(), 62983); }

    PApplyListRes applications() {
        PUint32 req;
        return ask<PApplyListRes>(76547, "UInfo", req, 76803);
    }

    // The pid sent here is deliberately unlike the 0 expected in the answer, which shows that the
    // service fills that field itself and does not echo the request.
    PAddSess addFavourite(uint32_t sid, uint32_t collectedType) {
        PAddSess req;
        req.sid = sid;
        req.pid = 1000000000;
        req.collectedType = collectedType;
        return ask<PAddSess>(5126, "SList", req, 5126);
    }

    Emulator emu;
};

// Keeps the order of the answer, so comparisons with a literal vector check the order as well as
// the content.
std::vector<uint32_t> sidsOf(const PSyncSListRes& res) {
    std::vector<uint32_t> out;
    for (const PSListItem& i : res.list) out.push_back(i.sid);
    return out;
}

std::vector<uint32_t> sidsOf(const PSyncMListRes& res) {
    std::vector<uint32_t> out;
    for (const PGuildItem& i : res.list) out.push_back(i.sid);
    return out;
}

// The pointer leads into res. With a temporary such as findItem(favourites(), 50004) it is valid
// only to the end of that full expression, so a test that keeps the pointer must first store the
// answer in a variable. Null means the channel isn't in the list.
const PSListItem* findItem(const PSyncSListRes& res, uint32_t sid) {
    for (const PSListItem& i : res.list) {
        if (i.sid == sid) return &i;
    }
    return nullptr;
}

// Same lifetime rule as for the favourites: the pointer dies with the answer it was taken from.
const PGuildItem* findItem(const PSyncMListRes& res, uint32_t sid) {
    for (const PGuildItem& i : res.list) {
        if (i.sid == sid) return &i;
    }
    return nullptr;
}

}  // namespace

// ---- profile ---------------------------------------------------------------

TEST_F(EmulatorTest, ProfileAnswerDependsOnCredentialAndUid) {
    const EmulatorProfile own = DemoAccount::state().profile;
    const EmulatorProfile ada = DemoAccount::state().users.at(2002);
    struct Case {
        const char* what;
        uint32_t uid;
        std::string passwd;
        uint32_t ret;
        EmulatorProfile props;
    };
    // The credential is checked whoever is asked about: a wrong one gives ret 1 and no properties
    // even for the public profile of 2002. A user without a profile is no error, so 4242 gives ret
    // 0 with an empty set. The wrong credential in the second case differs in its last character
    // only, so comparing a prefix or the length would not catch it.
    const std::vector<Case> cases{
        {"own uid, right credential", kUid, kCredential, 0, own},
        {"own uid, wrong credential", kUid, "demo-credentiaX", 1, {}},
        {"own uid, empty credential", kUid, "", 1, {}},
        {"another user with a public profile", 2002, kCredential, 0, ada},
        {"another user with none", 4242, kCredential, 0, {}},
        {"another user, wrong credential", 2002, "nope", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PGetAndCheckUInfoRes res = profile(c.uid, c.passwd);
        EXPECT_EQ(res.ver, 3u);
        EXPECT_EQ(res.uid, c.uid);
        EXPECT_EQ(res.ret, c.ret);
        EXPECT_EQ(res.props, c.props);
        // Whatever text comes with the answer, it must not repeat the credential, whether that was
        // right or wrong.
        EXPECT_EQ(res.text.find(kCredential), std::string::npos);
    }
    EXPECT_EQ(own.at(EmulatorKey::kNick), "Demo User");
    EXPECT_EQ(own.at(EmulatorKey::kValidate), "0");
}

TEST_F(EmulatorTest, UpdateMergesChangedKeysAndPersists) {
    // The service takes the update time from the emulator's state and not from the system clock,
    // so the expected value is exactly 1700000060.
    emu.state().time = kTime + 60;
    PUpdateUInfoRes res =
        update({{EmulatorKey::kNick, "Neo"}, {EmulatorKey::kSign, "Wake up"}, {EmulatorKey::kCity, "4403"}});

    // Starts from the whole demo profile because keys missing from the request must keep their
    // values. The update time changes although the request doesn't name it.
    EmulatorProfile expected = DemoAccount::state().profile;
    expected[EmulatorKey::kNick] = "Neo";
    expected[EmulatorKey::kSign] = "Wake up";
    expected[EmulatorKey::kCity] = "4403";
    expected[EmulatorKey::kUpdateTime] = std::to_string(kTime + 60);
    EXPECT_EQ(res.res, 0u);
    EXPECT_EQ(res.text, "");
    EXPECT_EQ(res.props, expected);

    // A second request proves that the merged profile was stored and not just returned.
    PGetAndCheckUInfoRes next = profile(kUid);
    EXPECT_EQ(next.ret, 0u);
    EXPECT_EQ(next.props, expected);
}

TEST_F(EmulatorTest, RefusedUpdateChangesNothing) {
    struct Case {
        const char* what;
        EmulatorProfile changes;
        uint32_t res;
    };
    // An update is taken whole or not at all. In the validation case kSign alone would be
    // acceptable, but the refused kValidate beside it must keep the new sign from being stored as
    // well.
    const std::vector<Case> cases{
        {"empty nick", {{EmulatorKey::kNick, ""}}, EmulatorUserService::kUpdateEmptyNick},
        {"points belong to the service", {{EmulatorKey::kPoints, "999999"}}, EmulatorUserService::kUpdateKeyRefused},
        {"validation flag",
         {{EmulatorKey::kSign, "ok"}, {EmulatorKey::kValidate, "1"}},
         EmulatorUserService::kUpdateKeyRefused},
        {"unknown key", {{300, "x"}}, EmulatorUserService::kUpdateKeyRefused},
    };
    const EmulatorProfile demo = DemoAccount::state().profile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PUpdateUInfoRes res = update(c.changes);
        EXPECT_EQ(res.res, c.res);
        EXPECT_FALSE(res.text.empty());
        // A refusal still carries the current profile, here the unchanged demo one. Since the
        // cases share an emulator, a change that slipped through would also upset the cases after
        // it.
        EXPECT_EQ(res.props, demo);
        EXPECT_EQ(profile(kUid).props, demo);
    }
}

// ---- favourites --------------------------------------------------------------

TEST_F(EmulatorTest, FavouritesCarryTheDirectoryEntry) {
    PSyncSListRes res = favourites();
    EXPECT_EQ(sidsOf(res), (std::vector<uint32_t>{50001, 50003, 50004, 50006}));
    // An entry joins two sources: name, owner, users and the like come from the channel directory,
    // while remark and collectedType belong to the favourite itself.
    const PSListItem* cafe = findItem(res, 50003);
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(cafe->asid, 803u);
    EXPECT_EQ(cafe->users, 15u);
    // The escapes are the two UTF-8 bytes of the accented letter. The space after them ends the
    // hex escape, which would otherwise take in any hex digit that followed.
    EXPECT_EQ(cafe->name, "Caf\xc3\xa9 Nocturne");
    EXPECT_EQ(cafe->owner, 2003u);
    EXPECT_EQ(cafe->type, 2u);
    EXPECT_TRUE(cafe->isPublic);
    EXPECT_EQ(cafe->logoIndex, 3u);
    EXPECT_EQ(cafe->remark, "coffee");
    EXPECT_EQ(findItem(res, 50006)->collectedType, 2u);
}

TEST_F(EmulatorTest, AddedRemovedAndRemarkedFavouritesPersist) {
    // The request gives little more than the sid and the type; asid, name, owner and limit in the
    // answer are looked up in the directory.
    PAddSess added = addFavourite(50007, 2);
    EXPECT_EQ(added.sid, 50007u);
    EXPECT_EQ(added.asid, 807u);
    EXPECT_EQ(added.pid, 0u);
    EXPECT_EQ(added.name, "Dev Corner");
    EXPECT_EQ(added.owner, kUid);
    EXPECT_TRUE(added.limit);
    EXPECT_EQ(added.collectedType, 2u);

    PRemoveSess remove;
    remove.sid = 50001;
    remove.value = 1000000000;
    PRemoveSess removed = ask<PRemoveSess>(1286, "SList", remove, 1286);
    EXPECT_EQ(removed.sid, 50001u);

    PRemarkSListSidName remark;
    // In the request this field holds an arbitrary 5; in the answer it is the result, 0 for done
    // and 1 for refused.
    remark.first = 5;
    remark.sid = 50004;
    remark.remark = "猫";
    PRemarkSListSidName remarked = ask<PRemarkSListSidName>(4102, "SList", remark, 4358);
    EXPECT_EQ(remarked.first, 0u);
    EXPECT_EQ(remarked.sid, 50004u);
    EXPECT_EQ(remarked.remark, "猫");

    PSyncSListRes res = favourites();
    // The list is expected in ascending sid order: 50001 is gone and 50007 stands at the end.
    EXPECT_EQ(sidsOf(res), (std::vector<uint32_t>{50003, 50004, 50006, 50007}));
    EXPECT_EQ(findItem(res, 50004)->remark, "猫");
    EXPECT_EQ(findItem(res, 50007)->name, "Dev Corner");
    EXPECT_EQ(findItem(res, 50007)->collectedType, 2u);
    EXPECT_EQ(findItem(res, 50007)->custLogoUrl, "http://logo.example/dev-corner.png");

    // Adding a favourite again keeps its remark.
    addFavourite(50004, 7);
    EXPECT_EQ(findItem(favourites(), 50004)->remark, "猫");
}

// Such a refusal is reported inside the body, with first set to 1 and code still 200, because
// ask() accepts nothing else. A channel missing from the directory is handled differently, by the
// packet's code.
TEST_F(EmulatorTest, RemarkOfAChannelThatIsNoFavouriteIsRefused) {
    PRemarkSListSidName remark;
    remark.sid = 50002;
    remark.remark = "nope";
    PRemarkSListSidName res = ask<PRemarkSListSidName>(4102, "SList", remark, 4358);
    EXPECT_EQ(res.first, 1u);
    EXPECT_EQ(res.sid, 50002u);
    EXPECT_EQ(sidsOf(favourites()), (std::vector<uint32_t>{50001, 50003, 50004, 50006}));
}

TEST_F(EmulatorTest, ChannelsOutsideTheDirectoryAreAnsweredWithAnotherCode) {
    PAddSess add;
    add.sid = 99999;
    add.collectedType = 1;
    PQListItem quick;
    quick.sid = 99999;
    quick.tid = 4;
    PSessionInfoReq info;
    info.sid = 99999;
    struct Case {
        uint32_t uri;
        const sox::Marshallable* req;
        uint32_t answerUri;
    };
    // The cases point at the requests declared above, which outlive the loop; through the base
    // class pointer send() marshals each one as its own type. ask() wouldn't do here, since it
    // demands code 200.
    for (const Case& c : std::vector<Case>{{5126, &add, 5126}, {2566, &quick, 2822}, {18183, &info, 18183}}) {
        SCOPED_TRACE(c.uri);
        std::vector<EmulatorPacket> ps = send(c.uri, "SList", *c.req);
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(ps[0].uri, c.answerUri);
        EXPECT_EQ(ps[0].code, EmulatorSlistService::kNoSuchChannel);
    }
    // Comparing the whole state also catches side effects in lists that this test never asks for.
    EXPECT_EQ(emu.state(), DemoAccount::state());
}

TEST_F(EmulatorTest, SessionInfoIsTheChannelAsAPropertySet) {
    PSessionInfoReq req;
    req.sid = 50007;
    PropSet res = ask<PropSet>(18183, "SList", req, 18183);
    // The values are all text, numbers included: key 257 holds the sid as "50007" and key 277 the
    // asid as "807". Since the whole map is compared, an extra key fails as surely as a missing
    // one.
    EXPECT_EQ(res.props, (std::map<uint16_t, std::string>{{256, "Dev Corner"},
                                                          {257, "50007"},
                                                          {258, "0"},
                                                          {259, "1"},
                                                          {262, "0"},
                                                          {263, "1001"},
                                                          {277, "807"},
                                                          {278, "2"},
                                                          {291, "7"},
                                                          {292, "http://logo.example/dev-corner.png"}}));
}

// ---- quick list --------------------------------------------------------------

TEST_F(EmulatorTest, QuickListAddAndRemovePersist) {
    PSyncQListRes first = ask<PSyncQListRes>(2054, "SList", PEmpty(), 2310);
    ASSERT_EQ(first.list.size(), 1u);
    EXPECT_EQ(first.list[0].asid, 801u);
    EXPECT_EQ(first.list[0].sid, 50001u);
    EXPECT_EQ(first.list[0].tid, 1u);
    EXPECT_EQ(first.list[0].name, "Lobby");

    // Only sid and tid are filled in; asid 804 and the name in the answer come from the directory.
    PQListItem add;
    add.sid = 50004;
    add.tid = 9;
    PQListItem added = ask<PQListItem>(2566, "SList", add, 2822);
    EXPECT_EQ(added.asid, 804u);
    EXPECT_EQ(added.sid, 50004u);
    EXPECT_EQ(added.tid, 9u);
    EXPECT_EQ(added.name, "夜猫子频道");

    PQListItem remove;
    remove.sid = 50001;
    remove.tid = 1;
    EXPECT_EQ(ask<PQListItem>(3078, "SList", remove, 3334).sid, 50001u);

    // The demo's entry was removed and the new one kept its own tid, so one entry is left, with 9
    // and not 1.
    PSyncQListRes next = ask<PSyncQListRes>(2054, "SList", PEmpty(), 2310);
    ASSERT_EQ(next.list.size(), 1u);
    EXPECT_EQ(next.list[0].sid, 50004u);
    EXPECT_EQ(next.list[0].tid, 9u);
}

// ---- guilds --------------------------------------------------------------------

TEST_F(EmulatorTest, GuildListCarriesRolesForTheOwnUidOnly) {
    PSyncMListRes res = guilds();
    EXPECT_EQ(sidsOf(res), (std::vector<uint32_t>{50002, 50005, 50007}));
    // Role and settle flag come from the membership, the rest from the directory. Role 255 goes
    // with the guild the user owns; the other two show 100 and 25.
    const PGuildItem* dev = findItem(res, 50007);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->roler, 255u);
    EXPECT_TRUE(dev->settle);
    EXPECT_EQ(dev->name, "Dev Corner");
    EXPECT_EQ(dev->asid, 807u);
    EXPECT_EQ(dev->owner, kUid);
    EXPECT_TRUE(dev->limit);
    EXPECT_EQ(findItem(res, 50002)->roler, 100u);
    EXPECT_FALSE(findItem(res, 50002)->settle);
    EXPECT_EQ(findItem(res, 50005)->roler, 25u);

    // Asking for another uid is answered normally, with an empty list and no error.
    EXPECT_TRUE(guilds(2002).list.empty());
}

TEST_F(EmulatorTest, LeftGuildMovesToTheLeaveList) {
    // Both times of the new leave entry derive from this value: leaveTime is 1700000005 and
    // clearJifenTime lies kClearJifenAfter beyond it.
    emu.state().time = kTime + 5;
    PLeaveGuildReq req;
    req.sid = 50002;
    EXPECT_EQ(ask<PLeaveGuildRes>(18695, "SList", req, 18695).value, EmulatorGuildService::kLeft);

    EXPECT_EQ(sidsOf(guilds()), (std::vector<uint32_t>{50005, 50007}));
    PSyncLeaveListRes left = leaveList();
    EXPECT_EQ(left.uid, kUid);
    ASSERT_EQ(left.list.size(), 2u);
    // The guild just left is expected ahead of the demo's older entry. Its role, 100, is the one
    // the guild list showed before, so leaving must copy the membership before dropping it.
    const PLeaveItem& now = left.list[0];
    EXPECT_EQ(now.sid, 50002u);
    EXPECT_EQ(now.name, "Music Hall");
    EXPECT_EQ(now.asid, 802u);
    EXPECT_EQ(now.roler, 100u);
    EXPECT_EQ(now.jifen, 150u);
    EXPECT_EQ(now.leaveTime, kTime + 5);
    EXPECT_EQ(now.clearJifenTime, kTime + 5 + EmulatorGuildService::kClearJifenAfter);
    // The entry names who ended the membership. Here the user left, so it's the user's own nick
    // and uid; in the older entry it was Ada, uid 2002.
    EXPECT_EQ(now.adminName, "Demo User");
    EXPECT_EQ(now.leaveOpUid, kUid);
    const PLeaveItem& old = left.list[1];
    EXPECT_EQ(old.sid, 50008u);
    EXPECT_EQ(old.leaveOpUid, 2002u);
    EXPECT_EQ(old.adminName, "Ada");

    // Leaving again: no longer a member, nothing changes.
    EXPECT_EQ(ask<PLeaveGuildRes>(18695, "SList", req, 18695).value, EmulatorGuildService::kNotAMember);
    // Still two: a refused second leave must not add a duplicate entry.
    EXPECT_EQ(leaveList().list.size(), 2u);
}

TEST_F(EmulatorTest, SettleSetsTheFlagOfAMemberGuild) {
    PSettleGuildReq req;
    req.sid = 50005;
    // The 7 comes back unchanged in value2, while the guild list shows the outcome as a plain true
    // flag.
    req.value = 7;
    PSettleGuildRes res = ask<PSettleGuildRes>(19975, "SList", req, 19975);
    EXPECT_EQ(res.value1, 50005u);
    EXPECT_EQ(res.value2, 7u);
    EXPECT_EQ(res.value3, EmulatorGuildService::kSettled);
    EXPECT_TRUE(findItem(guilds(), 50005)->settle);

    // 50001 is in the directory but is not one of the user's guilds. The refusal must not create a
    // membership, which the null lookup below confirms.
    req.sid = 50001;
    EXPECT_EQ(ask<PSettleGuildRes>(19975, "SList", req, 19975).value3, EmulatorGuildService::kNotAMember);
    EXPECT_EQ(findItem(guilds(), 50001), nullptr);
}

TEST_F(EmulatorTest, GuildInfoIsKeptPerUid) {
    PGetGuildInfoReq req;
    req.uid = kUid;
    PGetGuildInfoRes own = ask<PGetGuildInfoRes>(20743, "SList", req, 20999);
    EXPECT_EQ(own.uid, kUid);
    ASSERT_EQ(own.entries.size(), 3u);
    // This answer begins with 50007, the guild that comes last in the guild list, so the two
    // orders must not be assumed equal. The info fields repeat known data: infoCode is the role,
    // infoFlag the settle flag and infoValue1 the asid.
    EXPECT_EQ(own.entries[0].infoId, 50007u);
    EXPECT_EQ(own.entries[0].infoName, "Dev Corner");
    EXPECT_EQ(own.entries[0].infoCode, 255u);
    EXPECT_TRUE(own.entries[0].infoFlag);
    EXPECT_EQ(own.entries[0].infoValue1, 807u);
    EXPECT_EQ(own.entries[0].infoValue2, 900u);

    req.uid = 2002;
    PGetGuildInfoRes other = ask<PGetGuildInfoRes>(20743, "SList", req, 20999);
    EXPECT_EQ(other.uid, 2002u);
    EXPECT_TRUE(other.entries.empty());
}

// ---- applications ----------------------------------------------------------------

TEST_F(EmulatorTest, ApplyAddsAndWithdrawRemoves) {
    PUint32String apply;
    apply.value = 50003;
    apply.text = "coffee lover";
    PUint32Pair applied = ask<PUint32Pair>(78083, "UInfo", apply, 78339);
    // The first number repeats the channel and the second is the result, a pairing the pre-check
    // uses too.
    EXPECT_EQ(applied.first, 50003u);
    EXPECT_EQ(applied.second, EmulatorUserService::kApplyOk);

    PApplyListRes list = applications();
    ASSERT_EQ(list.items.size(), 2u);
    // Channel numbers are text in this list, although applying and withdrawing send them as
    // integers. The second entry is the demo's own pending application.
    EXPECT_EQ(list.items[0].sid, "50003");
    EXPECT_EQ(list.items[0].asid, "803");
    EXPECT_EQ(list.items[0].name, "Caf\xc3\xa9 Nocturne");
    EXPECT_EQ(list.items[0].reason, "coffee lover");
    EXPECT_EQ(list.items[1].sid, "50006");
    EXPECT_EQ(list.items[1].reason, "I like retro games");

    PUint32 withdraw;
    withdraw.value = 50006;
    EXPECT_EQ(ask<PUint32>(77059, "UInfo", withdraw, 77315).value, 50006u);
    list = applications();
    // Withdrawing 50006 must leave the application made a moment ago in place.
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].sid, "50003");
}

TEST_F(EmulatorTest, ApplyAndPreCheckResults) {
    EmulatorState s = DemoAccount::state();
    // Adds a pending application for an open channel, so that the pre-check has something to
    // report as already applied. fromState() then starts the emulator from this changed copy.
    s.applications[50001] = "already open";
    emu = Emulator::fromState(s);
    struct Case {
        uint32_t sid;
        uint32_t apply;
        uint32_t preCheck;
    };
    // The two requests differ for 50001 alone: the pre-check reports the pending application,
    // while applying again succeeds. Membership and an unknown channel are refused by both.
    const std::vector<Case> cases{
        {50003, EmulatorUserService::kApplyOk, EmulatorUserService::kApplyOk},
        {50001, EmulatorUserService::kApplyOk, EmulatorUserService::kApplyAlreadyApplied},
        {50007, EmulatorUserService::kApplyAlreadyMember, EmulatorUserService::kApplyAlreadyMember},
        {99999, EmulatorUserService::kApplyNoSuchChannel, EmulatorUserService::kApplyNoSuchChannel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sid);
        PUint32 check;
        check.value = c.sid;
        PUint32Pair checked = ask<PUint32Pair>(77571, "UInfo", check, 77827);
        EXPECT_EQ(checked.first, c.sid);
        EXPECT_EQ(checked.second, c.preCheck);
    }
    // The pre-check changed nothing; a refused application adds nothing.
    EXPECT_EQ(emu.state(), s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sid);
        PUint32String apply;
        apply.value = c.sid;
        apply.text = "please";
        EXPECT_EQ(ask<PUint32Pair>(78083, "UInfo", apply, 78339).second, c.apply);
        // An entry must exist afterwards if the application was accepted or was there before. So
        // 50003 is new and 50001 stays, while 50007 and 99999 must not appear.
        EXPECT_EQ(emu.state().applications.contains(c.sid),
                  c.apply == EmulatorUserService::kApplyOk || s.applications.contains(c.sid));
    }
}

TEST_F(EmulatorTest, RightInvitationCodeJoinsTheGuild) {
    PUint32String req;
    req.value = 50006;
    // Right letters in the wrong case: codes are compared exactly, so this one must fail.
    req.text = "retro42";
    PInviteCodeApplyRes wrong = ask<PInviteCodeApplyRes>(79121, "default", req, 102417);
    EXPECT_EQ(wrong.first, 50006u);
    EXPECT_EQ(wrong.second, 806u);
    EXPECT_EQ(wrong.code, EmulatorUserService::kApplyWrongCode);
    EXPECT_FALSE(wrong.text.empty());
    EXPECT_EQ(emu.state(), DemoAccount::state());

    req.text = "RETRO42";
    PInviteCodeApplyRes right = ask<PInviteCodeApplyRes>(79121, "default", req, 102417);
    EXPECT_EQ(right.code, EmulatorUserService::kApplyOk);
    EXPECT_EQ(right.text, "welcome to Retro Games");
    // Stored in a variable because joined points into it and is used over several lines.
    PSyncMListRes guildList = guilds();
    const PGuildItem* joined = findItem(guildList, 50006);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->roler, 25u);
    EXPECT_FALSE(joined->settle);
    // Joining also settles the pending application for 50006, the only one in the demo state, so
    // the list becomes empty.
    EXPECT_TRUE(applications().items.empty());

    // A channel without invitation codes takes none.
    req.value = 50003;
    // An empty code must not count as a match for a channel that has none, or anyone could join
    // it.
    req.text = "";
    EXPECT_EQ(ask<PInviteCodeApplyRes>(79121, "default", req, 102417).code, EmulatorUserService::kApplyWrongCode);
}

// ---- faults ------------------------------------------------------------------------

TEST_F(EmulatorTest, DropTakesTheFirstRequestsThenAnswers) {
    // The number counts requests still to be dropped. It goes from 2 to 1, and the entry is erased
    // with the second drop, after which the service answers again.
    emu.faults().drop[4614] = 2;
    EXPECT_TRUE(send(4614, "SList", PEmpty()).empty());
    EXPECT_EQ(emu.faults().drop.at(4614), 1u);
    EXPECT_TRUE(send(4614, "SList", PEmpty()).empty());
    EXPECT_FALSE(emu.faults().drop.contains(4614));
    EXPECT_EQ(favourites().list.size(), 4u);
    // Other URIs are not touched.
    EXPECT_EQ(guilds().list.size(), 3u);
}

TEST_F(EmulatorTest, DroppedRequestChangesNothing) {
    emu.faults().drop[5126] = 1;
    PAddSess req;
    req.sid = 50008;
    EXPECT_TRUE(send(5126, "SList", req).empty());
    // The drop happens before the request takes effect, so a lost answer also means an unchanged
    // state. The repeated request then works as if it were the first.
    EXPECT_EQ(findItem(favourites(), 50008), nullptr);
    addFavourite(50008, 0);
    EXPECT_NE(findItem(favourites(), 50008), nullptr);
}

TEST_F(EmulatorTest, DelayAppliesToTheAnswersOfThatUri) {
    // The fault is keyed by the request's URI, 1795, though the delay shows up on the answer,
    // 2051. It's only a number in the packet, which the test reads without waiting.
    emu.faults().delayMs[1795] = 1500;
    PGetAndCheckUInfoReq req;
    req.uid = kUid;
    req.passwd = kCredential;
    std::vector<EmulatorPacket> ps = send(1795, "UInfo", req);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].uri, 2051u);
    EXPECT_EQ(ps[0].code, 200u);
    EXPECT_EQ(ps[0].delayMs, 1500u);
    EXPECT_EQ(decodeAs<PGetAndCheckUInfoRes>(ps[0]).ret, 0u);
    // Still delayed the next time; other URIs are not.
    EXPECT_EQ(send(1795, "UInfo", req).at(0).delayMs, 1500u);
    EXPECT_EQ(favourites().list.size(), 4u);
}

TEST_F(EmulatorTest, OtherCodeKeepsTheBodyAndChangesNothing) {
    // A second emulator without faults supplies the reference body, so the comparison covers every
    // byte and not just selected fields.
    Emulator plain;
    PAddSess req;
    req.sid = 50008;
    req.collectedType = 3;
    const std::string normal = plain.onRequest(5126, "SList", sox::packToString(req)).at(0).body;

    emu.faults().code[5126] = 503;
    std::vector<EmulatorPacket> ps = send(5126, "SList", req);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].uri, 5126u);
    EXPECT_EQ(ps[0].code, 503u);
    EXPECT_EQ(ps[0].body, normal);
    EXPECT_EQ(decodeAs<PAddSess>(ps[0]).name, "Night Owls");
    // The body reads like a successful add, yet nothing was stored: with a code other than 200 the
    // packet's code decides, not its content.
    EXPECT_EQ(emu.state(), DemoAccount::state());

    emu.faults().code.erase(5126);
    addFavourite(50008, 3);
    EXPECT_NE(findItem(favourites(), 50008), nullptr);
}

// A code fault of 200 is no refusal: the request changes the state as an
// unfaulted one does, and later answers show it; any other code leaves the
// state as it was.
TEST(EmulatorFaults, CodeFaultOf200ChangesTheStateAsUsual) {
    struct Case {
        uint32_t code;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{200, true}, {404, false}, {503, false}}) {
        SCOPED_TRACE(c.code);
        // A new emulator for each code, since a change kept in the 200 case would spoil the
        // comparison with the demo state in the next ones.
        Emulator emu;
        emu.faults().code[5126] = c.code;
        PAddSess req;
        req.sid = 50008;
        req.pid = 1000000000;
        req.collectedType = 3;
        std::vector<EmulatorPacket> ps = emu.onRequest(5126, "SList", sox::packToString(req));
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(ps[0].code, c.code);
        EXPECT_EQ(decodeAs<PAddSess>(ps[0]).name, "Night Owls");
        // True on both sides for 200, where the add is kept, and false on both for 404 and 503.
        EXPECT_EQ(emu.state() != DemoAccount::state(), c.kept);
        // The favourite list, asked for after the fault is cleared.
        emu.faults() = EmulatorFaults();
        std::vector<EmulatorPacket> list = emu.onRequest(4614, "SList", sox::packToString(PEmpty()));
        ASSERT_EQ(list.size(), 1u);
        PSyncSListRes res = decodeAs<PSyncSListRes>(list[0]);
        const PSListItem* added = findItem(res, 50008);
        // Stops the test if the favourite's presence is not as expected; the null check below then
        // serves the refused cases, where added is rightly null.
        ASSERT_EQ(added != nullptr, c.kept);
        if (added) {
            EXPECT_EQ(added->collectedType, 3u);
        }
        // The demo has four favourites, so a kept add makes five.
        EXPECT_EQ(res.list.size(), c.kept ? 5u : 4u);
    }
}

TEST_F(EmulatorTest, UnansweredRequestsLeaveADiagnostic) {
    PGetAndCheckUInfoReq req;
    req.uid = kUid;
    req.passwd = kCredential;
    const std::string whole = sox::packToString(req);
    struct Case {
        const char* what;
        uint32_t uri;
        std::string service;
        std::string body;
        const char* says;
    };
    // One case for each reason a request stays unanswered: no service knows the URI, the named
    // service doesn't take it, or the body doesn't decode. The note names the message type only in
    // the last case, when the route is already known.
    const std::vector<Case> cases{
        {"unknown URI", 12345, "default", "", "no emulated service"},
        {"wrong service", 1795, "SList", whole, "does not receive it"},
        {"body cut in the credential", 1795, "UInfo", whole.substr(0, 14), "does not decode as PGetAndCheckUInfoReq"},
        {"empty body", 2311, "SList", "", "does not decode as PSyncMListReq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(emu.onRequest(c.uri, c.service, c.body).empty());
        // Taking the notes must also empty the list, otherwise the second case would find two.
        std::vector<std::string> notes = emu.takeDiagnostics();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(std::to_string(c.uri)), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(c.says), std::string::npos) << notes[0];
        // A note may say what failed but must not quote the request. Searching for the first
        // letters of the credential also covers the shortened body, which holds just part of it.
        EXPECT_EQ(notes[0].find("demo-cr"), std::string::npos) << notes[0];
    }
    // A drop fault is not used up by a request the service never received.
    emu.faults().drop[1795] = 1;
    // The service is checked before the drop fault is applied, so a misdirected request leaves the
    // count at 1.
    EXPECT_TRUE(emu.onRequest(1795, "SList", whole).empty());
    EXPECT_EQ(emu.faults().drop.at(1795), 1u);
    EXPECT_EQ(emu.state(), DemoAccount::state());
}

// Checks one direction only: each URI the module sends must be served, but the emulator may serve
// others too. The failure message prints the URI that has no service.
TEST(EmulatorRoutes, EveryRequestTheModuleSendsIsServed) {
    const std::vector<uint32_t> served = Emulator::requestUris();
    std::vector<uint32_t> sent = LInfoMessageCatalog::instance().requestUris();
    // The two requests whose bytes the user interface packs.
    sent.push_back(515);
    sent.push_back(768466);
    for (uint32_t uri : sent) {
        EXPECT_NE(std::find(served.begin(), served.end(), uri), served.end()) << uri;
    }
}

// ---- pushes ----------------------------------------------------------------------------

TEST_F(EmulatorTest, PushesCarryTheirArguments) {
    // A push is built without any request and returned as a packet. This one has an empty body and
    // takes no arguments.
    EmulatorPacket resync = emu.push("resync", {});
    EXPECT_EQ(resync.uri, 2054u);
    EXPECT_EQ(resync.code, 200u);
    EXPECT_EQ(resync.body, "");

    EmulatorPacket text = emu.push("text", {{"text", "hi there"}});
    EXPECT_EQ(text.uri, 78851u);
    EXPECT_EQ(decodeAs<PString>(text).text, "hi there");
    // An argument left out takes a default, so every push can be made by name alone.
    EXPECT_EQ(decodeAs<PString>(emu.push("text", {})).text, "Welcome to the emulator.");

    // Arguments are text and are converted to the field's type. 4294967295 and 255 are the largest
    // values a 32-bit and an 8-bit field can hold; value3 and text2 are left out to show their
    // defaults.
    EmulatorPacket notice = emu.push(
        "notice", {{"value1", "7"}, {"value2", "4294967295"}, {"text1", "a"}, {"value4", "9"}, {"flag", "255"}});
    EXPECT_EQ(notice.uri, 78595u);
    PServerNotice n = decodeAs<PServerNotice>(notice);
    EXPECT_EQ(n.value1, 7u);
    EXPECT_EQ(n.value2, 4294967295u);
    EXPECT_EQ(n.text1, "a");
    EXPECT_EQ(n.value3, 0u);
    EXPECT_EQ(n.text2, "The servers restart at 02:00.");
    EXPECT_EQ(n.value4, 9u);
    EXPECT_EQ(n.flag, 255u);

    EmulatorPacket code = emu.push("code", {{"value", "12"}, {"text", "8841"}});
    EXPECT_EQ(code.uri, 33028u);
    PUint32String c = decodeAs<PUint32String>(code);
    EXPECT_EQ(c.value, 12u);
    EXPECT_EQ(c.text, "8841");
}

TEST_F(EmulatorTest, BadPushesAreRefused) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> args;
    };
    // An unknown push, an argument the push doesn't have, then numbers that must not be bent into
    // shape: a negative one, 4294967296 and 256, each one above its field's limit, trailing
    // letters and empty text. Without strict parsing "12abc" would pass as 12 and 256 could wrap
    // to 0.
    const std::vector<Case> cases{
        {"reboot", {}},
        {"resync", {{"text", "x"}}},
        {"notice", {{"value5", "1"}}},
        {"notice", {{"value1", "-1"}}},
        {"notice", {{"value1", "4294967296"}}},
        {"notice", {{"value1", "12abc"}}},
        {"notice", {{"value1", ""}}},
        {"notice", {{"flag", "256"}}},
    };
    for (const Case& c : cases) {
        // Several cases share the name "notice", so the first argument's name is added; the check
        // for an empty map keeps begin() from being dereferenced when there is none.
        SCOPED_TRACE(c.name + std::string(" ") + (c.args.empty() ? "" : c.args.begin()->first));
        EXPECT_THROW(emu.push(c.name, c.args), std::invalid_argument);
    }
    // The listed names and the ones push() accepts must agree, and each must work on defaults
    // alone.
    for (const std::string& name : Emulator::pushNames()) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(emu.push(name, {}));
    }
}
