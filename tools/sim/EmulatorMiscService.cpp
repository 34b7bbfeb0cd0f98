#include "sim/EmulatorMiscService.h"

#include <algorithm>
#include <string>

#include "misc/LInfoMiscMessages.h"
#include "wire/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;

// Compares in 64 bits, so a wide uid isn't cut down first: 2^32 + 5 doesn't pass for uid 5.
bool isOwn(const EmulatorState& s, uint64_t uid) { return uid == s.uid; }

Packets onlineStatus(EmulatorState& s, const PGetOnlineSt& req) {
    PGetOnlineStRes res;
    if (isOwn(s, req.uid)) {
        for (const EmulatorOnlineClient& c : s.onlineClients) {
            res.texts.push_back(c.text);
            res.numbers.push_back(c.number);
        }
    }
    return {EmulatorRoutes::answer(46614, res)};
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
    return {EmulatorRoutes::answer(47126, res)};
}

Packets openLink(EmulatorState&, const std::string& bytes) {
    PXjopenLinkdDown res;
    res.ruri = 768466;
    res.body = bytes;
    res.text = "echo";
    return {EmulatorRoutes::answer(768210, res)};
}

Packets roamingGet(EmulatorState& s, const PUint32Pair& req) {
    PRoamingData res;
    res.first = req.first;
    res.second = req.second;
    if (auto it = s.roaming.find(req.second); isOwn(s, req.first) && it != s.roaming.end()) res.text = it->second.text;
    return {EmulatorRoutes::answer(528, res)};
}

Packets roamingSet(EmulatorState& s, const PRoamingData& req) {
    PSetRoamingDataRes res;
    res.first = req.first;
    res.second = req.second;
    res.flag = isOwn(s, req.first);
    if (res.flag) s.roaming[req.second].text = req.text;
    return {EmulatorRoutes::answer(1040, res)};
}

Packets roamingSet2(EmulatorState& s, const PSetRoamConfig2& req) {
    PSetRoamingDataRes2 res;
    res.value1 = req.uid;
    res.value3 = req.first;
    res.value4 = req.second;
    res.value5 = isOwn(s, req.uid) ? EmulatorMiscService::kStored : EmulatorMiscService::kRefused;
    if (res.value5 == EmulatorMiscService::kStored) s.roaming[req.second] = {req.text, req.first, req.value};
    return {EmulatorRoutes::answer(1552, res)};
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
    return {EmulatorRoutes::answer(1962, res)};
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
    return {EmulatorRoutes::answer(1449, res)};
}

Packets componentDownload(EmulatorState& s, const PComponentDownload& req) {
    PComponentDownloadRes res;
    res.value1 = s.components.contains(req.first) ? 0 : 1;
    res.value2 = req.first;
    res.value3 = req.second;
    res.value4 = req.third;
    res.value5 = req.fourth;
    return {EmulatorRoutes::answer(683, res)};
}

Packets componentDownload2(EmulatorState&, const PComponentDownload2&) { return {}; }

}  // namespace

void EmulatorMiscService::addRoutes(EmulatorRoutes& routes) {
    routes.add<PGetOnlineSt>(46358, {"onlineuser_ap"}, "PGetOnlineSt", &onlineStatus);
    routes.add<PKickSomeClient>(46870, {"onlineuser_ap"}, "PKickSomeClient", &kick);
    routes.addRaw(768466, {"default"}, &openLink);
    routes.add<PUint32Pair>(272, {"default"}, "PUint32Pair", &roamingGet);
    routes.add<PRoamingData>(784, {"default"}, "PRoamingData", &roamingSet);
    routes.add<PSetRoamConfig2>(1296, {"default"}, "PSetRoamConfig2", &roamingSet2);
    routes.add<PGetComponentInfo>(426, {"default"}, "PGetComponentInfo", &componentInfo);
    routes.add<PGetTemplateInfo>(937, {"default"}, "PGetTemplateInfo", &templateInfo);
    routes.add<PComponentDownload>(427, {"default"}, "PComponentDownload", &componentDownload);
    routes.add<PComponentDownload2>(939, {"default"}, "PComponentDownload2", &componentDownload2);
}
