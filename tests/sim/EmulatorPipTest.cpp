// The PIP services of the emulator and the texts of the authentication
// service.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/LInfoPipMessages.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorPipService.h"
#include "emulator/EmulatorState.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

// Channels and users made under this name belong to it in the tests below; the same request sent
// under kThere shows what the service refuses to a second machine.
const char* const kHere = "mid-here";
const char* const kThere = "another-machine";  // made the demo's channel and user

// The typed helpers build a request, and ask() marshals it, hands it to the emulator and decodes
// the single answer. GoogleTest makes a new fixture for each test, so emu starts from the demo
// state each time; expected numbers such as 900002 and 800002 rely on that.
class EmulatorPipTest : public ::testing::Test {
protected:
    template <class Res>
    Res ask(uint32_t uri, const std::string& service, const sox::Marshallable& m, uint32_t answerUri) {
        std::vector<EmulatorPacket> ps = emu.onRequest(uri, service, sox::packToString(m));
        // The ASSERT macros work only in functions returning void, so a wrong answer count is
        // recorded here and a default message returned. Returning early also keeps ps[0] from
        // being read in an empty vector.
        if (ps.size() != 1) {
            ADD_FAILURE() << "request " << uri << " got " << ps.size() << " answers";
            return Res{};
        }
        EXPECT_EQ(ps[0].uri, answerUri);
        // A refusal by the service still arrives with code 200; the reason is in a field of the
        // body, which the callers compare.
        EXPECT_EQ(ps[0].code, 200u);
        Res r;
        sox::unpackFromString(r, ps[0].body);
        // Packing the decoded message again must give the same bytes, so surplus bytes or a field
        // lost in decoding fail here.
        EXPECT_EQ(sox::packToString(r), ps[0].body);
        return r;
    }

    PPipAllocateChannelResp allocate(const std::string& name, const std::string& mid) {
        PPipAllocateChannel req;
        req.name = name;
        req.mid = mid;
        return ask<PPipAllocateChannelResp>(342, "pipm", req, 598);
    }

    // The result of a request that names a number and a machine.
    uint16_t numbered(uint32_t uri, uint32_t number, const std::string& mid, uint32_t answerUri) {
        // Refresh and destroy, for channels and for users, share this request layout; only the URI
        // tells them apart.
        PUint32String req;
        req.value = number;
        req.text = mid;
        return ask<PPipResp>(uri, "pipm", req, answerUri).result;
    }

    // Both the name and the number must fit the same channel: the right number with another name
    // gives kPipNotFound.
    uint16_t release(const std::string& name, uint32_t number, const std::string& mid) {
        PPipReleaseChannelName req;
        req.name = name;
        req.number = number;
        req.mid = mid;
        return ask<PPipResp>(1366, "pipm", req, 1622).result;
    }

    // The answer holds the new user's number as decimal text, such as "800002", while later
    // requests send it as an integer.
    PRegisterFenmarUdbRes registerUser(const std::string& name) {
        PPipRegisterUser req;
        req.text1 = name;
        req.text2 = "secret";
        req.kind = "pip";
        req.mid = kHere;
        return ask<PRegisterFenmarUdbRes>(1290, "default", req, 1802);
    }

    // Request and answer are both a bare PString, so errors too come back as text.
    std::string xauth(uint32_t uri, const std::string& text, uint32_t answerUri) {
        PString req;
        req.text = text;
        return ask<PString>(uri, "xauthd", req, answerUri).text;
    }

    Emulator emu;
};

}  // namespace

TEST_F(EmulatorPipTest, AllocationByName) {
    PPipAllocateChannelResp first = allocate("studio", kHere);
    EXPECT_EQ(first.value1, 900002u);  // above the demo's 900001
    EXPECT_EQ(first.value2, EmulatorPipService::kPipOk);
    EXPECT_EQ(first.value3, 0u);
    // The state is keyed by channel number, and the entry keeps the name together with the machine
    // that made it.
    EXPECT_EQ(emu.state().pipChannels.at(900002), (EmulatorPipEntry{"studio", kHere}));

    struct Case {
        const char* what;
        std::string name;
        std::string mid;
        uint32_t number;
        uint16_t result;
    };
    // The cases run against the same emulator after "studio" exists. Repeating the request from
    // the same machine gives 900002 again, whereas the refused ones answer with number 0.
    const std::vector<Case> cases{
        {"same name, same machine: the same channel", "studio", kHere, 900002, EmulatorPipService::kPipOk},
        {"same name, another machine", "studio", kThere, 0, EmulatorPipService::kPipNameTaken},
        {"the demo's channel", "lounge", kHere, 0, EmulatorPipService::kPipNameTaken},
        {"no name", "", kHere, 0, EmulatorPipService::kPipNoName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PPipAllocateChannelResp res = allocate(c.name, c.mid);
        EXPECT_EQ(res.value1, c.number);
        EXPECT_EQ(res.value2, c.result);
    }
    // The demo's channel and "studio": neither the repeat nor the refusals left an entry behind.
    EXPECT_EQ(emu.state().pipChannels.size(), 2u);

    PPipAllocateChannel20 second;
    second.name = "stage";
    second.mid = kHere;
    second.text = "first text";
    second.version = 1;
    // The newer request draws on the same numbers as 342, so 900003 follows 900002. Its answer
    // also returns the name in text and the sent version, 1, in value4.
    PPipAllocateChannel20Resp res = ask<PPipAllocateChannel20Resp>(2646, "pipm", second, 2902);
    EXPECT_EQ(res.text, "stage");
    EXPECT_EQ(res.value1, 900003u);
    EXPECT_EQ(res.value2, EmulatorPipService::kPipOk);
    EXPECT_EQ(res.value3, 0u);
    EXPECT_EQ(res.value4, 1u);
}

TEST_F(EmulatorPipTest, OnlyTheMakingMachineChangesAChannel) {
    const uint32_t mine = allocate("studio", kHere).value1;
    struct Step {
        const char* what;
        uint32_t uri;
        uint32_t number;
        const char* mid;
        uint32_t answerUri;
        uint16_t result;
    };
    // Order matters, because the steps share one emulator: "destroy" must come after the refused
    // attempts on the same channel, and the last refresh expects the channel to be gone.
    const std::vector<Step> steps{
        {"refresh", 854, mine, kHere, 1110, EmulatorPipService::kPipOk},
        {"refresh from another machine", 854, mine, kThere, 1110, EmulatorPipService::kPipOtherMachine},
        {"refresh an unknown channel", 854, 12345, kHere, 1110, EmulatorPipService::kPipNotFound},
        {"destroy the demo's channel", 1878, 900001, kHere, 2134, EmulatorPipService::kPipOtherMachine},
        {"destroy from another machine", 1878, mine, kThere, 2134, EmulatorPipService::kPipOtherMachine},
        {"destroy", 1878, mine, kHere, 2134, EmulatorPipService::kPipOk},
        {"refresh after destroy", 854, mine, kHere, 1110, EmulatorPipService::kPipNotFound},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(numbered(s.uri, s.number, s.mid, s.answerUri), s.result);
    }
    EXPECT_FALSE(emu.state().pipChannels.contains(mine));
    EXPECT_TRUE(emu.state().pipChannels.contains(900001));
}

TEST_F(EmulatorPipTest, ReleasedNameCanBeAllocatedAgain) {
    const uint32_t mine = allocate("studio", kHere).value1;
    EXPECT_EQ(release("studio", mine, kThere), EmulatorPipService::kPipOtherMachine);
    EXPECT_EQ(release("stage", mine, kHere), EmulatorPipService::kPipNotFound);
    EXPECT_EQ(release("studio", mine, kHere), EmulatorPipService::kPipOk);
    // Release only blanks the name and keeps the entry, so the number stays in use. A second
    // release no longer finds "studio" under it.
    EXPECT_EQ(emu.state().pipChannels.at(mine).name, "");
    EXPECT_EQ(release("studio", mine, kHere), EmulatorPipService::kPipNotFound);
    // The name is free: another machine gets it, under a new number.
    PPipAllocateChannelResp again = allocate("studio", kThere);
    EXPECT_EQ(again.value2, EmulatorPipService::kPipOk);
    // With the nameless channel still holding 900002, the new one gets 900003.
    EXPECT_EQ(again.value1, mine + 1);
}

TEST_F(EmulatorPipTest, UsersAreRegisteredRefreshedAndDestroyed) {
    PRegisterFenmarUdbRes neo = registerUser("neo");
    EXPECT_EQ(neo.text, "800002");
    EXPECT_EQ(neo.result, EmulatorPipService::kPipOk);
    EXPECT_EQ(emu.state().pipUsers.at(800002), (EmulatorPipEntry{"neo", kHere}));

    // Unlike a channel, a user name can't be asked for twice even by the machine that registered
    // it: the answer has no number and says the name is taken.
    PRegisterFenmarUdbRes twice = registerUser("neo");
    EXPECT_EQ(twice.text, "");
    EXPECT_EQ(twice.result, EmulatorPipService::kPipNameTaken);
    EXPECT_EQ(registerUser("").result, EmulatorPipService::kPipNoName);

    // 9046 refreshes and 9558 destroys. User 800001 is the demo's, made on the other machine, so
    // destroying it from here is refused; after 800002 is destroyed, refreshing it finds nothing.
    EXPECT_EQ(numbered(9046, 800002, kHere, 9302), EmulatorPipService::kPipOk);
    EXPECT_EQ(numbered(9046, 800002, kThere, 9302), EmulatorPipService::kPipOtherMachine);
    EXPECT_EQ(numbered(9558, 800001, kHere, 9814), EmulatorPipService::kPipOtherMachine);
    EXPECT_EQ(numbered(9558, 800002, kHere, 9814), EmulatorPipService::kPipOk);
    EXPECT_EQ(numbered(9046, 800002, kHere, 9302), EmulatorPipService::kPipNotFound);
    EXPECT_EQ(emu.state().pipUsers.size(), 1u);
}

TEST_F(EmulatorPipTest, AuthTokensAndGenericInformation) {
    // The token is built from the asked text: "voice" gives "tok-voice-1001". It's also stored
    // under that text.
    EXPECT_EQ(xauth(361, "voice", 617), "tok-voice-1001");
    EXPECT_EQ(xauth(361, "chat", 617), "tok-chat-1001");
    EXPECT_EQ(emu.state().authTokens.at("chat"), "tok-chat-1001");

    EXPECT_EQ(xauth(873, "greeting", 1129), "hello");
    // A key that was never set reads as empty text, just like one set to an empty value by "mood="
    // below, so a reader can't tell the two apart.
    EXPECT_EQ(xauth(873, "mood", 1129), "");
    // The split is at the first equals sign: the key is "mood" and the value is "happy=very".
    EXPECT_EQ(xauth(1385, "mood=happy=very", 1641), "ok");
    EXPECT_EQ(xauth(873, "mood", 1129), "happy=very");
    EXPECT_EQ(xauth(1385, "mood=", 1641), "ok");
    EXPECT_EQ(xauth(873, "mood", 1129), "");
    // A pair needs an equals sign with at least one character before it; an empty value is
    // accepted, an empty key is not.
    for (const char* bad : {"no equals sign", "=value", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(xauth(1385, bad, 1641), "error: expected key=value");
    }
    EXPECT_EQ(emu.state().genericInfo.size(), 3u);
}
