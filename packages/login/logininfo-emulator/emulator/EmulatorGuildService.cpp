#include "emulator/EmulatorGuildService.h"

#include <string>

#include "protocol/LInfoGuildMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;

Packets guildInfo(EmulatorState& s, const PGetGuildInfoReq& req) {
    PGetGuildInfoRes res;
    res.uid = req.uid;
    if (auto it = s.guildInfo.find(req.uid); it != s.guildInfo.end()) {
        for (const EmulatorGuildInfoEntry& e : it->second.entries) {
            PGuildInfoItem item;
            item.infoId = e.id;
            item.infoName = e.name;
            item.infoCode = static_cast<uint16_t>(e.code);
            item.infoFlag = e.flag;
            item.infoValue1 = e.value1;
            item.infoValue2 = e.value2;
            res.entries.push_back(std::move(item));
        }
        res.tailValue = static_cast<uint8_t>(it->second.tailValue);
        res.tailFlag = it->second.tailFlag;
    }
    return {EmulatorRoutes::answer<linfo::uri::kGetGuildInfoRes>(res)};
}

Packets leave(EmulatorState& s, const PLeaveGuildReq& req) {
    PLeaveGuildRes res;
    auto it = s.guilds.find(req.sid);
    if (it == s.guilds.end()) {
        res.value = EmulatorGuildService::kNotAMember;
        return {EmulatorRoutes::answer<linfo::uri::kLeaveGuild>(res)};
    }
    const EmulatorChannel* c = s.channel(req.sid);
    EmulatorLeave l;
    l.name = c ? c->name : std::string();
    l.asid = c ? c->asid : 0;
    l.role = it->second.role;
    l.jifen = it->second.jifen;
    l.leaveTime = s.time;
    l.clearJifenTime = s.time + EmulatorGuildService::kClearJifenAfter;
    auto nick = s.profile.find(EmulatorKey::kNick);
    l.adminName = nick == s.profile.end() ? std::string() : nick->second;
    l.leaveOpUid = s.uid;
    s.leaveList[req.sid] = std::move(l);
    s.guilds.erase(it);
    res.value = EmulatorGuildService::kLeft;
    return {EmulatorRoutes::answer<linfo::uri::kLeaveGuild>(res)};
}

Packets settle(EmulatorState& s, const PSettleGuildReq& req) {
    PSettleGuildRes res;
    res.value1 = req.sid;
    res.value2 = req.value;
    auto it = s.guilds.find(req.sid);
    if (it == s.guilds.end()) {
        res.value3 = EmulatorGuildService::kNotAMember;
    } else {
        it->second.settle = true;
        res.value3 = EmulatorGuildService::kSettled;
    }
    return {EmulatorRoutes::answer<linfo::uri::kSettleGuild>(res)};
}

Packets leaveList(EmulatorState& s, const PSyncLeaveListReq&) {
    PSyncLeaveListRes res;
    res.uid = s.uid;
    for (const auto& [sid, l] : s.leaveList) {
        PLeaveItem item;
        item.name = l.name;
        item.sid = sid;
        item.asid = l.asid;
        item.jifen = l.jifen;
        item.leaveTime = l.leaveTime;
        item.clearJifenTime = l.clearJifenTime;
        item.adminName = l.adminName;
        item.leaveOpUid = l.leaveOpUid;
        item.roler = l.role;
        res.list.push_back(std::move(item));
    }
    return {EmulatorRoutes::answer<linfo::uri::kSyncLeaveListRes>(res)};
}

}  // namespace

void EmulatorGuildService::addRoutes(EmulatorRoutes& routes) {
    routes.add<linfo::uri::kGuildInfo>(&guildInfo);
    routes.add<linfo::uri::kLeaveGuild>(&leave);
    routes.add<linfo::uri::kSettleGuild>(&settle);
    routes.add<linfo::uri::kSyncLeaveList>(&leaveList);
}
