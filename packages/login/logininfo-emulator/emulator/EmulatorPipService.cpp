#include "emulator/EmulatorPipService.h"

#include <algorithm>
#include <string>

#include "protocol/LInfoPipMessages.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;
using Entries = std::map<uint32_t, EmulatorPipEntry>;

uint32_t nextNumber(const Entries& entries, uint32_t first) {
    return entries.empty() ? first : std::max(first, entries.rbegin()->first + 1);
}

struct Allocation {
    uint32_t number = 0;
    uint16_t result = EmulatorPipService::kPipOk;
};

// Finds or makes the entry of `name` for the machine `mid`.
Allocation allocate(Entries& entries, uint32_t first, const std::string& name, const std::string& mid) {
    if (name.empty()) return {0, EmulatorPipService::kPipNoName};
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.second.name == name; });
    if (it != entries.end()) {
        if (it->second.mid == mid) return {it->first, EmulatorPipService::kPipOk};
        return {0, EmulatorPipService::kPipNameTaken};
    }
    uint32_t number = nextNumber(entries, first);
    entries[number] = {name, mid};
    return {number, EmulatorPipService::kPipOk};
}

// Whether the machine `mid` may change entry `number`.
uint16_t mayChange(const Entries& entries, uint32_t number, const std::string& mid) {
    auto it = entries.find(number);
    if (it == entries.end()) return EmulatorPipService::kPipNotFound;
    if (it->second.mid != mid) return EmulatorPipService::kPipOtherMachine;
    return EmulatorPipService::kPipOk;
}

PPipResp resp(uint16_t result) {
    PPipResp r;
    r.result = result;
    return r;
}

Packets allocateChannel(EmulatorState& s, const PPipAllocateChannel& req) {
    Allocation a = allocate(s.pipChannels, EmulatorPipService::kFirstChannel, req.name, req.mid);
    PPipAllocateChannelResp res;
    res.value1 = a.number;
    res.value2 = a.result;
    return {EmulatorRoutes::answer<linfo::uri::kPipAllocateChannelResp>(res)};
}

Packets allocateChannel20(EmulatorState& s, const PPipAllocateChannel20& req) {
    Allocation a = allocate(s.pipChannels, EmulatorPipService::kFirstChannel, req.name, req.mid);
    PPipAllocateChannel20Resp res;
    res.text = req.name;
    res.value1 = a.number;
    res.value2 = a.result;
    res.value4 = req.version;
    return {EmulatorRoutes::answer<linfo::uri::kPipAllocateChannel20Resp>(res)};
}

Packets refreshChannel(EmulatorState& s, const PUint32String& req) {
    return {EmulatorRoutes::answer<linfo::uri::kPipRefreshChannelResp>(
        resp(mayChange(s.pipChannels, req.value, req.text)))};
}

Packets releaseChannelName(EmulatorState& s, const PPipReleaseChannelName& req) {
    uint16_t result = mayChange(s.pipChannels, req.number, req.mid);
    if (result == EmulatorPipService::kPipOk) {
        EmulatorPipEntry& e = s.pipChannels[req.number];
        if (e.name == req.name)
            e.name.clear();
        else
            result = EmulatorPipService::kPipNotFound;
    }
    return {EmulatorRoutes::answer<linfo::uri::kPipReleaseChannelNameResp>(resp(result))};
}

Packets destroyChannel(EmulatorState& s, const PUint32String& req) {
    uint16_t result = mayChange(s.pipChannels, req.value, req.text);
    if (result == EmulatorPipService::kPipOk) s.pipChannels.erase(req.value);
    return {EmulatorRoutes::answer<linfo::uri::kPipDestroyChannelResp>(resp(result))};
}

Packets registerUser(EmulatorState& s, const PPipRegisterUser& req) {
    PRegisterFenmarUdbRes res;
    if (req.text1.empty()) {
        res.result = EmulatorPipService::kPipNoName;
    } else if (std::any_of(s.pipUsers.begin(), s.pipUsers.end(),
                           [&](const auto& e) { return e.second.name == req.text1; })) {
        res.result = EmulatorPipService::kPipNameTaken;
    } else {
        uint32_t number = nextNumber(s.pipUsers, EmulatorPipService::kFirstUser);
        s.pipUsers[number] = {req.text1, req.mid};
        res.text = std::to_string(number);
    }
    return {EmulatorRoutes::answer<linfo::uri::kRegisterFenmarUdbResp>(res)};
}

Packets refreshUser(EmulatorState& s, const PUint32String& req) {
    return {EmulatorRoutes::answer<linfo::uri::kPipRefreshUserResp>(resp(mayChange(s.pipUsers, req.value, req.text)))};
}

Packets destroyUser(EmulatorState& s, const PUint32String& req) {
    uint16_t result = mayChange(s.pipUsers, req.value, req.text);
    if (result == EmulatorPipService::kPipOk) s.pipUsers.erase(req.value);
    return {EmulatorRoutes::answer<linfo::uri::kPipDestroyUserResp>(resp(result))};
}

PString text(std::string t) {
    PString p;
    p.text = std::move(t);
    return p;
}

Packets authToken(EmulatorState& s, const PString& req) {
    auto [it, added] = s.authTokens.try_emplace(req.text, "tok-" + req.text + "-" + std::to_string(s.uid));
    return {EmulatorRoutes::answer<linfo::uri::kAuthTokenRes>(text(it->second))};
}

Packets getInfo(EmulatorState& s, const PString& req) {
    auto it = s.genericInfo.find(req.text);
    return {EmulatorRoutes::answer<linfo::uri::kGetInfoGenericRes>(
        text(it == s.genericInfo.end() ? std::string() : it->second))};
}

Packets setInfo(EmulatorState& s, const PString& req) {
    auto eq = req.text.find('=');
    if (eq == std::string::npos || eq == 0)
        return {EmulatorRoutes::answer<linfo::uri::kSetInfoGenericRes>(text("error: expected key=value"))};
    s.genericInfo[req.text.substr(0, eq)] = req.text.substr(eq + 1);
    return {EmulatorRoutes::answer<linfo::uri::kSetInfoGenericRes>(text("ok"))};
}

}  // namespace

void EmulatorPipService::addRoutes(EmulatorRoutes& routes) {
    routes.add<linfo::uri::kAllocateChannel>(&allocateChannel);
    routes.add<linfo::uri::kAllocateChannel20>(&allocateChannel20);
    routes.add<linfo::uri::kRefreshChannel>(&refreshChannel);
    routes.add<linfo::uri::kReleaseChannelName>(&releaseChannelName);
    routes.add<linfo::uri::kDestroyChannel>(&destroyChannel);
    routes.add<linfo::uri::kRegisterUser>(&registerUser);
    routes.add<linfo::uri::kRefreshUser>(&refreshUser);
    routes.add<linfo::uri::kDestroyUser>(&destroyUser);
    routes.add<linfo::uri::kAuthToken>(&authToken);
    routes.add<linfo::uri::kGetInfoGeneric>(&getInfo);
    routes.add<linfo::uri::kSetInfoGeneric>(&setInfo);
}
