/*
 * Answers the profile and guild-application requests out of the one EmulatorState that the
 * handlers share by reference. addRoutes ties each request URI to a handler, which reads or
 * changes the state and returns a single answer packet. The three ways to ask about joining a
 * guild go through mayApply, so they agree on unknown channels and existing memberships. An
 * application recorded by apply stays listed until withdraw removes it or a correct invitation
 * code turns it into a membership.
 */
#include "emulator/EmulatorUserService.h"

#include <algorithm>
#include <array>
#include <string>

#include "protocol/LInfoUserMessages.h"
#include "sox/PropSet.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;

// The profile keys a user may change; the rest (validation, update time and
// address, points, imid) belong to the service.
constexpr std::array<uint16_t, 8> kEditable{EmulatorKey::kNick,   EmulatorKey::kBirthday, EmulatorKey::kSex,
                                            EmulatorKey::kResume, EmulatorKey::kArea,     EmulatorKey::kProvince,
                                            EmulatorKey::kCity,   EmulatorKey::kSign};

// The credential is tested before the uid, so a wrong one yields no properties whichever uid was
// asked for. A uid found nowhere is not an error: its property set simply stays empty.
Packets getAndCheck(EmulatorState& s, const PGetAndCheckUInfoReq& req) {
    PGetAndCheckUInfoRes res;
    res.ver = req.ver;
    res.uid = req.uid;
    if (req.passwd != s.credential) {
        res.ret = 1;
        res.text = "the credential was refused";
    } else if (req.uid == s.uid) {
        res.props = s.profile;
    } else if (auto it = s.users.find(req.uid); it != s.users.end()) {
        res.props = it->second;
    }
    return {EmulatorRoutes::answer<linfo::uri::kGetAndCheckUInfoRes>(res)};
}

// Checks all changes before storing the first, so one refused key leaves the whole profile as it
// was, even when the other keys were acceptable.
Packets update(EmulatorState& s, const PropSet& changes) {
    PUpdateUInfoRes res;
    for (const auto& [key, value] : changes.props) {
        if (std::find(kEditable.begin(), kEditable.end(), key) == kEditable.end()) {
            res.res = EmulatorUserService::kUpdateKeyRefused;
            res.text = "profile key " + std::to_string(key) + " cannot be changed";
            break;
        }
        // Only the nick has to be non-empty; another editable key may be set to an empty text,
        // which is stored and does not remove the key.
        if (key == EmulatorKey::kNick && value.empty()) {
            res.res = EmulatorUserService::kUpdateEmptyNick;
            res.text = "the nick must not be empty";
            break;
        }
    }
    // An empty change set also gets here and still stamps the update time. That key is not in
    // kEditable, so a request cannot set it itself.
    if (res.res == 0) {
        for (const auto& [key, value] : changes.props) s.profile[key] = value;
        s.profile[EmulatorKey::kUpdateTime] = std::to_string(s.time);
    }
    res.props = s.profile;
    return {EmulatorRoutes::answer<linfo::uri::kUpdateUInfo>(res)};
}

// The request's number is not used. An application whose channel has left the directory is still
// listed, with asid "0" and an empty name.
Packets applyList(EmulatorState& s, const PUint32&) {
    PApplyListRes res;
    for (const auto& [sid, reason] : s.applications) {
        const EmulatorChannel* c = s.channel(sid);
        ApplyItem item;
        item.sid = std::to_string(sid);
        item.asid = std::to_string(c ? c->asid : 0);
        item.name = c ? c->name : std::string();
        item.reason = reason;
        res.items.push_back(std::move(item));
    }
    return {EmulatorRoutes::answer<linfo::uri::kApplyListRes>(res)};
}

// Whether the account may apply to `sid`: kApplyOk or the reason why not.
uint32_t mayApply(const EmulatorState& s, uint32_t sid) {
    // The directory is consulted first, so a guild the account belongs to but the directory lacks
    // counts as an unknown channel.
    if (!s.channel(sid)) return EmulatorUserService::kApplyNoSuchChannel;
    if (s.guilds.contains(sid)) return EmulatorUserService::kApplyAlreadyMember;
    return EmulatorUserService::kApplyOk;
}

PUint32Pair pair(uint32_t first, uint32_t second) {
    PUint32Pair p;
    p.first = first;
    p.second = second;
    return p;
}

Packets apply(EmulatorState& s, const PUint32String& req) {
    uint32_t result = mayApply(s, req.value);
    // Applying again replaces the stored reason and still answers kApplyOk. With sid 5001 already
    // applied for, apply answers {5001, 0} while preCheck answers {5001, 3}.
    if (result == EmulatorUserService::kApplyOk) s.applications[req.value] = req.text;
    return {EmulatorRoutes::answer<linfo::uri::kApplyRes>(pair(req.value, result))};
}

Packets preCheck(EmulatorState& s, const PUint32& req) {
    uint32_t result = mayApply(s, req.value);
    if (result == EmulatorUserService::kApplyOk && s.applications.contains(req.value)) {
        result = EmulatorUserService::kApplyAlreadyApplied;
    }
    return {EmulatorRoutes::answer<linfo::uri::kPreCheckApplyRes>(pair(req.value, result))};
}

Packets inviteCodeApply(EmulatorState& s, const PUint32String& req) {
    PInviteCodeApplyRes res;
    res.first = req.value;
    const EmulatorChannel* c = s.channel(req.value);
    res.second = c ? c->asid : 0;
    uint32_t result = mayApply(s, req.value);
    // kApplyOk implies that mayApply found the channel, so c is not null here or in the welcome
    // text. The test for an empty inviteCode is needed because an empty request text would
    // otherwise match it.
    if (result == EmulatorUserService::kApplyOk && (c->inviteCode.empty() || c->inviteCode != req.text)) {
        result = EmulatorUserService::kApplyWrongCode;
    }
    switch (result) {
        case EmulatorUserService::kApplyOk:
            // Joining uses up a pending application; erase does nothing if there was none.
            s.guilds[req.value] = EmulatorGuild{s.memberRole, false, 0};
            s.applications.erase(req.value);
            res.text = "welcome to " + c->name;
            break;
        case EmulatorUserService::kApplyNoSuchChannel:
            res.text = "no such channel";
            break;
        case EmulatorUserService::kApplyAlreadyMember:
            res.text = "already a member";
            break;
        default:
            res.text = "the invitation code is not valid";
            break;
    }
    // The results run from 0 to 4, so the narrowing loses nothing.
    res.code = static_cast<uint16_t>(result);
    return {EmulatorRoutes::answer<linfo::uri::kInviteCodeApplyRes>(res)};
}

Packets withdraw(EmulatorState& s, const PUint32& req) {
    // Withdrawing an application that does not exist has no effect and gets the same answer.
    s.applications.erase(req.value);
    PUint32 res;
    res.value = req.value;
    return {EmulatorRoutes::answer<linfo::uri::kAbandonApplyRes>(res)};
}

}  // namespace

void EmulatorUserService::addRoutes(EmulatorRoutes& routes) {
    routes.add<linfo::uri::kGetAndCheckUInfo>(&getAndCheck);
    routes.addBuiltByUserInterface<linfo::uri::kUpdateUInfo>("PropSet", &update);
    routes.add<linfo::uri::kApplyList>(&applyList);
    routes.add<linfo::uri::kApplyGuild>(&apply);
    routes.add<linfo::uri::kPrepareCheck>(&preCheck);
    routes.add<linfo::uri::kInviteCodeApply>(&inviteCodeApply);
    routes.add<linfo::uri::kAbandon>(&withdraw);
}
