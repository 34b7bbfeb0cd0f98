#include "emulator/EmulatorMiscService.h"

#include <algorithm>
#include <string>

#include "protocol/LInfoMiscMessages.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;

bool isOwn(const EmulatorState& s, uint64_t uid) { return uid == s.uid; }

Packets onlineStatus(EmulatorState& s, const PGetOnlineSt& req) {
    PGetOnlineStRes res;
    if (isOwn(s, req.uid)) {
        for (const EmulatorOnlineClient& c : s.onlineClients) {
            res.texts.push_back(c.text);
            res.numbers.push_back(c.number);
        }
    }
    return {EmulatorRoutes::answer<linfo::uri::kGetOnlineStRes>(res)};
}

Packets kick(EmulatorState& s, const PKickSomeClient& req) {
    PUint32 res;
    res.value = EmulatorMiscService::kNoSuchClient;
    auto it = std::find_if(s.onlineClients.begin(), s.onlineClients.end(),
                           [&](const EmulatorOnlineClient& c) { return c.text == req.first; });
    if (isOwn(s, req.uid) && it != s.onlineClients.end()) {
        s.onlineClients.erase(it);
        res.value = EmulatorMiscService::kKicked;
    }
    return {EmulatorRoutes::answer<linfo::uri::kKickSomeClientRes>(res)};
}

Packets openLink(EmulatorState&, const std::string& bytes) {
    PXjopenLinkdDown res;
    res.ruri = 768466;
    res.body = bytes;
    res.text = "echo";
    return {EmulatorRoutes::answer<linfo::uri::kXjopenLinkdDown>(res)};
}

Packets roamingGet(EmulatorState& s, const PUint32Pair& req) {
    PRoamingData res;
    res.first = req.first;
    res.second = req.second;
    if (auto it = s.roaming.find(req.second); isOwn(s, req.first) && it != s.roaming.end()) res.text = it->second.text;
    return {EmulatorRoutes::answer<linfo::uri::kSyncRoamingDataRes>(res)};
}

Packets roamingSet(EmulatorState& s, const PRoamingData& req) {
    PSetRoamingDataRes res;
    res.first = req.first;
    res.second = req.second;
    res.flag = isOwn(s, req.first);
    if (res.flag) s.roaming[req.second].text = req.text;
    return {EmulatorRoutes::answer<linfo::uri::kSetRoamingDataRes>(res)};
}

Packets roamingSet2(EmulatorState& s, const PSetRoamConfig2& req) {
    PSetRoamingDataRes2 res;
    res.value1 = req.uid;
    res.value3 = req.first;
    res.value4 = req.second;
    res.value5 = isOwn(s, req.uid) ? EmulatorMiscService::kStored : EmulatorMiscService::kRefused;
    if (res.value5 == EmulatorMiscService::kStored) s.roaming[req.second] = {req.text, req.first, req.value};
    return {EmulatorRoutes::answer<linfo::uri::kSetRoamingDataRes2>(res)};
}

Packets componentInfo(EmulatorState& s, const PGetComponentInfo& req) {
    PGetZipComponentInfoBigRes res;
    auto add = [&](uint32_t id, const std::string& text) {
        res.text += (res.values.empty() ? "" : "\n") + text;
        res.values.push_back(id);
    };
    if (req.items.empty()) {
        for (const auto& [id, text] : s.components) add(id, text);
    }
    for (const PUint32String& item : req.items) {
        if (auto it = s.components.find(item.value); it != s.components.end()) add(it->first, it->second);
    }
    res.second = static_cast<uint32_t>(res.values.size());
    return {EmulatorRoutes::answer<linfo::uri::kGetZipComponentInfoBigRes>(res)};
}

Packets templateInfo(EmulatorState& s, const PGetTemplateInfo& req) {
    PGetTemplateInfoRes res;
    res.second = req.first;
    res.last = req.third;
    if (auto it = s.templates.find(req.first); it != s.templates.end()) {
        res.text1 = it->second.name;
        res.text2 = it->second.body;
    } else {
        res.first = 1;
    }
    return {EmulatorRoutes::answer<linfo::uri::kGetTemplateInfoRes>(res)};
}

Packets componentDownload(EmulatorState& s, const PComponentDownload& req) {
    PComponentDownloadRes res;
    res.value1 = s.components.contains(req.first) ? 0 : 1;
    res.value2 = req.first;
    res.value3 = req.second;
    res.value4 = req.third;
    res.value5 = req.fourth;
    return {EmulatorRoutes::answer<linfo::uri::kComponentDownloadRes>(res)};
}

Packets componentDownload2(EmulatorState&, const PComponentDownload2&) { return {}; }

}  // namespace

void EmulatorMiscService::addRoutes(EmulatorRoutes& routes) {
    routes.add<linfo::uri::kGetOnlineStatus>(&onlineStatus);
    routes.add<linfo::uri::kKickSomeClient>(&kick);
    routes.addRaw<linfo::uri::kOpenLinkUp>(&openLink);
    routes.add<linfo::uri::kSyncRoamConfig>(&roamingGet);
    routes.add<linfo::uri::kSetRoamConfig>(&roamingSet);
    routes.add<linfo::uri::kSetRoamConfig2>(&roamingSet2);
    routes.add<linfo::uri::kGetComponentInfo>(&componentInfo);
    routes.add<linfo::uri::kGetTemplateInfo>(&templateInfo);
    routes.add<linfo::uri::kComponentDownload>(&componentDownload);
    routes.add<linfo::uri::kComponentDownload2>(&componentDownload2);
}
