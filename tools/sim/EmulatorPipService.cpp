#include "sim/EmulatorPipService.h"

#include <algorithm>
#include <string>

#include "pip/LInfoPipMessages.h"
#include "wire/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;
using Entries = std::map<uint32_t, EmulatorPipEntry>;

// Relies on the map being sorted, so its last key is the highest number in use. With 900001 and
// 900004 stored the next is 900005: gaps stay unfilled, but the highest number is given out again
// once its entry is erased.
uint32_t nextNumber(const Entries& entries, uint32_t first) {
    return entries.empty() ? first : std::max(first, entries.rbegin()->first + 1);
}

// The number is 0 whenever the result is not kPipOk.
struct Allocation {
    uint32_t number = 0;
    uint16_t result = EmulatorPipService::kPipOk;
};

// Finds or makes the entry of `name` for the machine `mid`.
Allocation allocate(Entries& entries, uint32_t first, const std::string& name, const std::string& mid) {
    // A released channel stays in the map with an empty name, which the search below would match
    // if empty names got through.
    if (name.empty()) return {0, EmulatorPipService::kPipNoName};
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.second.name == name; });
    if (it != entries.end()) {
        // A repeated request from the owning machine gets the existing number and adds no entry.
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
    return {EmulatorRoutes::answer(598, res)};
}

Packets allocateChannel20(EmulatorState& s, const PPipAllocateChannel20& req) {
    Allocation a = allocate(s.pipChannels, EmulatorPipService::kFirstChannel, req.name, req.mid);
    PPipAllocateChannel20Resp res;
    res.text = req.name;
    res.value1 = a.number;
    res.value2 = a.result;
    res.value4 = req.version;
    return {EmulatorRoutes::answer(2902, res)};
}

Packets refreshChannel(EmulatorState& s, const PUint32String& req) {
    return {EmulatorRoutes::answer(1110, resp(mayChange(s.pipChannels, req.value, req.text)))};
}

Packets releaseChannelName(EmulatorState& s, const PPipReleaseChannelName& req) {
    uint16_t result = mayChange(s.pipChannels, req.number, req.mid);
    if (result == EmulatorPipService::kPipOk) {
        EmulatorPipEntry& e = s.pipChannels[req.number];
        if (e.name == req.name) e.name.clear();
        else result = EmulatorPipService::kPipNotFound;
    }
    return {EmulatorRoutes::answer(1622, resp(result))};
}

Packets destroyChannel(EmulatorState& s, const PUint32String& req) {
    uint16_t result = mayChange(s.pipChannels, req.value, req.text);
    if (result == EmulatorPipService::kPipOk) s.pipChannels.erase(req.value);
    return {EmulatorRoutes::answer(2134, resp(result))};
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
    return {EmulatorRoutes::answer(1802, res)};
}

Packets refreshUser(EmulatorState& s, const PUint32String& req) {
    return {EmulatorRoutes::answer(9302, resp(mayChange(s.pipUsers, req.value, req.text)))};
}

Packets destroyUser(EmulatorState& s, const PUint32String& req) {
    uint16_t result = mayChange(s.pipUsers, req.value, req.text);
    if (result == EmulatorPipService::kPipOk) s.pipUsers.erase(req.value);
    return {EmulatorRoutes::answer(9814, resp(result))};
}

PString text(std::string t) {
    PString p;
    p.text = std::move(t);
    return p;
}

Packets authToken(EmulatorState& s, const PString& req) {
    auto [it, added] = s.authTokens.try_emplace(req.text, "tok-" + req.text + "-" + std::to_string(s.uid));
    return {EmulatorRoutes::answer(617, text(it->second))};
}

Packets getInfo(EmulatorState& s, const PString& req) {
    auto it = s.genericInfo.find(req.text);
    return {EmulatorRoutes::answer(1129, text(it == s.genericInfo.end() ? std::string() : it->second))};
}

Packets setInfo(EmulatorState& s, const PString& req) {
    auto eq = req.text.find('=');
    if (eq == std::string::npos || eq == 0) return {EmulatorRoutes::answer(1641, text("error: expected key=value"))};
    s.genericInfo[req.text.substr(0, eq)] = req.text.substr(eq + 1);
    return {EmulatorRoutes::answer(1641, text("ok"))};
}

}  // namespace

void EmulatorPipService::addRoutes(EmulatorRoutes& routes) {
    routes.add<PPipAllocateChannel>(342, {"pipm"}, "PPipAllocateChannel", &allocateChannel);
    routes.add<PPipAllocateChannel20>(2646, {"pipm"}, "PPipAllocateChannel20", &allocateChannel20);
    routes.add<PUint32String>(854, {"pipm"}, "PUint32String", &refreshChannel);
    routes.add<PPipReleaseChannelName>(1366, {"pipm"}, "PPipReleaseChannelName", &releaseChannelName);
    routes.add<PUint32String>(1878, {"pipm"}, "PUint32String", &destroyChannel);
    routes.add<PPipRegisterUser>(1290, {"default"}, "PPipRegisterUser", &registerUser);
    routes.add<PUint32String>(9046, {"pipm"}, "PUint32String", &refreshUser);
    routes.add<PUint32String>(9558, {"pipm"}, "PUint32String", &destroyUser);
    routes.add<PString>(361, {"xauthd"}, "PString", &authToken);
    routes.add<PString>(873, {"xauthd"}, "PString", &getInfo);
    routes.add<PString>(1385, {"xauthd"}, "PString", &setInfo);
}
