#include "sim/EmulatorSlistService.h"

#include <string>

#include "lists/LInfoQlistMessages.h"
#include "lists/LInfoSlistMessages.h"
#include "sox/PropSet.h"
#include "wire/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;

// Session-information keys, as the module's store reads them.
constexpr uint16_t kInfoName = 256;
constexpr uint16_t kInfoSid = 257;
constexpr uint16_t kInfoPublic = 258;
constexpr uint16_t kInfoLimit = 259;
constexpr uint16_t kInfoPid = 262;
constexpr uint16_t kInfoOwner = 263;
constexpr uint16_t kInfoAsid = 277;
constexpr uint16_t kInfoType = 278;
constexpr uint16_t kInfoLogoIndex = 291;
constexpr uint16_t kInfoLogoUrl = 292;

// Lets a list entry whose channel is absent from the directory still be sent, with its sid and
// default values, instead of being dropped. The fallback is static because the function returns a
// reference to it.
const EmulatorChannel& channelOrEmpty(const EmulatorState& s, uint32_t sid) {
    static const EmulatorChannel none;
    const EmulatorChannel* c = s.channel(sid);
    return c ? *c : none;
}

Packets syncFavourites(EmulatorState& s, const PEmpty&) {
    PSyncSListRes res;
    for (const auto& [sid, f] : s.favourites) {
        const EmulatorChannel& c = channelOrEmpty(s, sid);
        PSListItem item;
        item.sid = sid;
        item.asid = c.asid;
        item.pid = c.pid;
        item.users = c.users;
        item.name = c.name;
        item.owner = c.owner;
        item.type = c.type;
        item.limit = c.limit;
        item.isPublic = c.isPublic;
        item.logoIndex = c.logoIndex;
        item.custLogoUrl = c.logoUrl;
        item.remark = f.remark;
        item.collectedType = f.collectedType;
        res.list.push_back(std::move(item));
    }
    return {EmulatorRoutes::answer(4870, res)};
}

Packets syncGuilds(EmulatorState& s, const PSyncMListReq& req) {
    PSyncMListRes res;
    if (req.uid == s.uid) {
        for (const auto& [sid, g] : s.guilds) {
            const EmulatorChannel& c = channelOrEmpty(s, sid);
            PGuildItem item;
            item.sid = sid;
            item.asid = c.asid;
            item.pid = c.pid;
            item.users = c.users;
            item.name = c.name;
            item.owner = c.owner;
            item.type = c.type;
            item.limit = c.limit;
            item.isPublic = c.isPublic;
            item.settle = g.settle;
            item.sex = c.sex;
            item.logoIndex = c.logoIndex;
            item.custLogoUrl = c.logoUrl;
            item.roler = g.role;
            res.list.push_back(std::move(item));
        }
    }
    return {EmulatorRoutes::answer(2567, res)};
}

Packets addFavourite(EmulatorState& s, const PAddSess& req) {
    const EmulatorChannel* c = s.channel(req.sid);
    if (!c) return {EmulatorRoutes::answer(5126, req, EmulatorSlistService::kNoSuchChannel)};
    s.favourites[req.sid].collectedType = req.collectedType;
    PAddSess res;
    res.sid = req.sid;
    res.asid = c->asid;
    res.pid = c->pid;
    res.name = c->name;
    res.owner = c->owner;
    res.limit = c->limit;
    res.collectedType = req.collectedType;
    return {EmulatorRoutes::answer(5126, res)};
}

Packets removeFavourite(EmulatorState& s, const PRemoveSess& req) {
    s.favourites.erase(req.sid);
    PRemoveSess res;
    res.sid = req.sid;
    return {EmulatorRoutes::answer(1286, res)};
}

Packets remark(EmulatorState& s, const PRemarkSListSidName& req) {
    PRemarkSListSidName res = req;
    auto it = s.favourites.find(req.sid);
    if (it == s.favourites.end()) {
        res.first = 1;
    } else {
        it->second.remark = req.remark;
        res.first = 0;
    }
    return {EmulatorRoutes::answer(4358, res)};
}

Packets sessionInfo(EmulatorState& s, const PSessionInfoReq& req) {
    PropSet res;
    res.setNumber(kInfoSid, req.sid);
    const EmulatorChannel* c = s.channel(req.sid);
    if (!c) return {EmulatorRoutes::answer(18183, res, EmulatorSlistService::kNoSuchChannel)};
    res.set(kInfoName, c->name);
    res.setNumber(kInfoAsid, c->asid);
    res.setNumber(kInfoPid, c->pid);
    res.setNumber(kInfoOwner, c->owner);
    res.setNumber(kInfoType, c->type);
    res.setNumber(kInfoLimit, c->limit ? 1 : 0);
    res.setNumber(kInfoPublic, c->isPublic ? 1 : 0);
    res.setNumber(kInfoLogoIndex, c->logoIndex);
    res.set(kInfoLogoUrl, c->logoUrl);
    return {EmulatorRoutes::answer(18183, res)};
}

// The tid comes from the caller and is not looked up in quickList, which lets removeQuick use this
// after its entry is gone.
PQListItem quickItem(const EmulatorState& s, uint32_t sid, uint32_t tid) {
    const EmulatorChannel& c = channelOrEmpty(s, sid);
    PQListItem item;
    item.asid = c.asid;
    item.sid = sid;
    item.tid = tid;
    item.name = c.name;
    return item;
}

Packets syncQuickList(EmulatorState& s, const PEmpty&) {
    PSyncQListRes res;
    for (const auto& [sid, tid] : s.quickList) res.list.push_back(quickItem(s, sid, tid));
    return {EmulatorRoutes::answer(2310, res)};
}

Packets addQuick(EmulatorState& s, const PQListItem& req) {
    if (!s.channel(req.sid)) return {EmulatorRoutes::answer(2822, req, EmulatorSlistService::kNoSuchChannel)};
    s.quickList[req.sid] = req.tid;
    return {EmulatorRoutes::answer(2822, quickItem(s, req.sid, req.tid))};
}

Packets removeQuick(EmulatorState& s, const PQListItem& req) {
    s.quickList.erase(req.sid);
    return {EmulatorRoutes::answer(3334, quickItem(s, req.sid, req.tid))};
}

}  // namespace

void EmulatorSlistService::addRoutes(EmulatorRoutes& routes) {
    routes.add<PEmpty>(4614, {"SList"}, "PEmpty", &syncFavourites);
    routes.add<PSyncMListReq>(2311, {"SList"}, "PSyncMListReq", &syncGuilds);
    routes.add<PAddSess>(5126, {"SList"}, "PAddSess", &addFavourite);
    routes.add<PRemoveSess>(1286, {"SList"}, "PRemoveSess", &removeFavourite);
    routes.add<PRemarkSListSidName>(4102, {"SList"}, "PRemarkSListSidName", &remark);
    routes.add<PSessionInfoReq>(18183, {"SList"}, "PSessionInfoReq", &sessionInfo);
    routes.add<PEmpty>(2054, {"SList"}, "PEmpty", &syncQuickList);
    routes.add<PQListItem>(2566, {"SList"}, "PQListItem", &addQuick);
    routes.add<PQListItem>(3078, {"SList"}, "PQListItem", &removeQuick);
}
