#include "emulator/DemoAccount.h"

#include <utility>

namespace {

EmulatorChannel channel(uint32_t asid, uint32_t users, std::string name, uint32_t owner, uint32_t type, bool isPublic,
                        uint32_t logoIndex) {
    EmulatorChannel c;
    c.asid = asid;
    c.users = users;
    c.name = std::move(name);
    c.owner = owner;
    c.type = type;
    c.isPublic = isPublic;
    c.logoIndex = logoIndex;
    return c;
}

}  // namespace

EmulatorState DemoAccount::state() {
    using namespace EmulatorKey;
    EmulatorState s;
    s.uid = 1001;
    s.credential = "demo-credential";
    s.udb = "demo";
    s.time = 1700000000;  // 2023-11-14 22:13:20 UTC
    s.memberRole = 25;
    s.profile = {
        {kNick, "Demo User"},
        {kBirthday, "19900515"},
        {kSex, "1"},
        {kResume, "A made-up account that the emulator serves."},
        {kArea, "1"},
        {kProvince, "44"},
        {kCity, "4401"},
        {kValidate, "0"},
        {kUpdateTime, "1699990000"},
        {kUpdateIp, "16777343"},
        {kPoints, "1200"},
        {kSign, "Hello from the emulator"},
        {kImid, "1001001"},
    };

    s.channels[50001] = channel(801, 120, "Lobby", 2002, 1, true, 1);
    s.channels[50002] = channel(802, 48, "Music Hall", 2002, 1, true, 2);
    s.channels[50003] = channel(803, 15, "Café Nocturne", 2003, 2, true, 3);
    s.channels[50004] = channel(804, 260, "夜猫子频道", 2003, 1, true, 4);
    s.channels[50005] = channel(805, 9, "Study Room", 2002, 2, false, 5);
    s.channels[50006] = channel(806, 33, "Retro Games", 2003, 1, true, 6);
    s.channels[50006].inviteCode = "RETRO42";
    s.channels[50007] = channel(807, 3, "Dev Corner", 1001, 2, false, 7);
    s.channels[50007].limit = true;
    s.channels[50007].logoUrl = "http://logo.example/dev-corner.png";
    s.channels[50008] = channel(808, 71, "Night Owls", 2002, 1, true, 8);

    s.users[2002] = {{kNick, "Ada"}, {kSex, "0"}, {kSign, "Lobby keeper"}};
    s.users[2003] = {{kNick, "Lin"}, {kSex, "1"}, {kSign, "夜里见"}};

    s.favourites[50001] = {"", 0};
    s.favourites[50003] = {"coffee", 0};
    s.favourites[50004] = {"", 1};
    s.favourites[50006] = {"games", 2};

    s.guilds[50007] = {255, true, 900};
    s.guilds[50002] = {100, false, 150};
    s.guilds[50005] = {25, false, 20};

    s.quickList[50001] = 1;

    EmulatorLeave old;
    old.name = "Night Owls";
    old.asid = 808;
    old.role = 25;
    old.jifen = 40;
    old.leaveTime = 1690000000;
    old.clearJifenTime = 1692592000;
    old.adminName = "Ada";
    old.leaveOpUid = 2002;
    s.leaveList[50008] = old;

    s.applications[50006] = "I like retro games";

    s.guildInfo[1001] = {{{50007, "Dev Corner", 255, true, 807, 900},
                          {50002, "Music Hall", 100, false, 802, 150},
                          {50005, "Study Room", 25, false, 805, 20}},
                         0,
                         false};

    s.roaming[1] = {"theme=dark", 0, 0};
    s.roaming[2] = {"volume=80", 3, 1700000000000};
    s.components[7] = R"(<component id="7" name="whiteboard" version="1.2"/>)";
    s.components[9] = R"(<component id="9" name="recorder" version="0.9"/>)";
    s.templates[3] = {"Guild banner", R"(<template id="3"><banner colour="teal"/></template>)"};
    s.airTickets[123456] = 50001;
    s.airTickets[654321] = 50004;
    s.safety = {2, 1, "medium", "Bind a phone number to raise the level."};
    s.beginner = false;
    s.onlineClients = {{"pc/windows 9.1", 1}, {"mobile/android 7.4", 2}};
    s.pipChannels[900001] = {"lounge", "another-machine"};
    s.pipUsers[800001] = {"pip-guest", "another-machine"};
    s.authTokens["voice"] = "tok-voice-1001";
    s.genericInfo["greeting"] = "hello";
    s.genericInfo["theme"] = "dark";
    return s;
}
