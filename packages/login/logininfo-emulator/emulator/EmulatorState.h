#pragma once

// What the back-end emulator knows about the account and the world around
// it: the account's profile, the channel directory, the account's lists and
// applications. Plain data, compared member by member, so that a state read
// from a file can be checked against the built-in demo account.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "logininfo/LInfoPropKeys.h"

// A profile as the user-info service keeps it: property key -> network text.
using EmulatorProfile = std::map<uint16_t, std::string>;

// Profile keys that the module stores (the values are texts; numbers are
// decimal texts): the module's own names.
namespace EmulatorKey = linfo::prop::uinfo;

// One channel of the directory: what every user sees of it.
struct EmulatorChannel {
    uint32_t asid = 0;
    uint32_t pid = 0;
    uint32_t users = 0;
    std::string name;
    uint32_t owner = 0;
    uint32_t type = 0;  // one byte on the wire
    bool limit = false;
    bool isPublic = false;
    uint32_t logoIndex = 0;
    std::string logoUrl;
    uint32_t sex = 0;        // one byte on the wire (guild entries carry it)
    std::string inviteCode;  // empty: the channel takes no invitation codes

    bool operator==(const EmulatorChannel&) const = default;
};

struct EmulatorFavourite {
    std::string remark;
    uint32_t collectedType = 0;

    bool operator==(const EmulatorFavourite&) const = default;
};

// The account's membership of one guild.
struct EmulatorGuild {
    uint32_t role = 0;  // two bytes on the wire
    bool settle = false;
    uint32_t jifen = 0;  // contribution points, carried into the leave list

    bool operator==(const EmulatorGuild&) const = default;
};

// One guild the account has left.
struct EmulatorLeave {
    std::string name;
    uint32_t asid = 0;
    uint32_t role = 0;
    uint32_t jifen = 0;
    uint32_t leaveTime = 0;
    uint32_t clearJifenTime = 0;
    std::string adminName;
    uint32_t leaveOpUid = 0;  // the own uid when the account left by itself

    bool operator==(const EmulatorLeave&) const = default;
};

struct EmulatorGuildInfoEntry {
    uint32_t id = 0;
    std::string name;
    uint32_t code = 0;  // two bytes on the wire
    bool flag = false;
    uint32_t value1 = 0;
    uint32_t value2 = 0;

    bool operator==(const EmulatorGuildInfoEntry&) const = default;
};

// The guild information the service gives for one uid.
struct EmulatorGuildInfo {
    std::vector<EmulatorGuildInfoEntry> entries;
    uint32_t tailValue = 0;  // one byte on the wire
    bool tailFlag = false;

    bool operator==(const EmulatorGuildInfo&) const = default;
};

// One stored roaming configuration item.
struct EmulatorRoamingItem {
    std::string text;
    uint32_t first = 0;  // the first number of the extended store
    uint64_t value = 0;  // the 64-bit value of the extended store

    bool operator==(const EmulatorRoamingItem&) const = default;
};

struct EmulatorTemplate {
    std::string name;
    std::string body;

    bool operator==(const EmulatorTemplate&) const = default;
};

// What the account-safety service says about the account.
struct EmulatorSafety {
    uint32_t level = 0;
    uint32_t value2 = 0;  // two bytes on the wire
    std::string text1;
    std::string text2;

    bool operator==(const EmulatorSafety&) const = default;
};

// One of the account's other clients that is online.
struct EmulatorOnlineClient {
    std::string text;  // names the client; a kick request names it so
    uint32_t number = 0;

    bool operator==(const EmulatorOnlineClient&) const = default;
};

// A PIP channel or user, and the machine that made it.
struct EmulatorPipEntry {
    std::string name;
    std::string mid;

    bool operator==(const EmulatorPipEntry&) const = default;
};

class EmulatorState {
public:
    // ---- the account
    uint32_t uid = 0;
    std::string credential;  // never printed
    std::string udb;         // the account name
    EmulatorProfile profile;
    // The time the services stamp on what they record (seconds since 1970);
    // the host may move it along with its simulated clock.
    uint32_t time = 0;
    // The role a guild gives to a user who joins it with an invitation code.
    uint32_t memberRole = 0;

    // ---- the world: channels by sid, other users' public profiles by uid
    std::map<uint32_t, EmulatorChannel> channels;
    std::map<uint32_t, EmulatorProfile> users;

    // ---- the account's lists, by sid
    std::map<uint32_t, EmulatorFavourite> favourites;
    std::map<uint32_t, EmulatorGuild> guilds;
    std::map<uint32_t, uint32_t> quickList;  // sid -> tid
    std::map<uint32_t, EmulatorLeave> leaveList;
    std::map<uint32_t, std::string> applications;     // sid -> reason
    std::map<uint32_t, EmulatorGuildInfo> guildInfo;  // uid -> information

    // ---- the miscellaneous services
    std::map<uint32_t, EmulatorRoamingItem> roaming;  // item number -> item
    std::map<uint32_t, std::string> components;       // component id -> description
    std::map<uint32_t, EmulatorTemplate> templates;   // template id -> template
    std::map<uint32_t, uint32_t> airTickets;          // ticket -> sid
    EmulatorSafety safety;
    bool beginner = false;
    std::vector<EmulatorOnlineClient> onlineClients;

    // ---- the PIP and authentication services
    std::map<uint32_t, EmulatorPipEntry> pipChannels;  // channel number -> channel
    std::map<uint32_t, EmulatorPipEntry> pipUsers;     // user number -> user
    std::map<std::string, std::string> authTokens;     // request text -> token
    std::map<std::string, std::string> genericInfo;    // key -> value

    // The channel of that sid, or null.
    const EmulatorChannel* channel(uint32_t sid) const;

    bool operator==(const EmulatorState&) const = default;
};

// For test failure messages: the state without its credential.
void PrintTo(const EmulatorState& state, std::ostream* os);
