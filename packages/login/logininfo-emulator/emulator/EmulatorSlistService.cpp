#include "emulator/EmulatorSlistService.h"

#include <string>

#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "logininfo/LInfoPropKeys.h"
#include "sox/PropSet.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;

// Session-information keys, as the module's store reads them.
namespace key = linfo::prop::channel;

const EmulatorChannel& channelOrEmpty(const EmulatorState& s, uint32_t sid) {
    static const EmulatorChannel none;
    const EmulatorChannel* c = s.channel(sid);
    return c ? *c : none;
}

// The channel's own facts, as a favourite and a guild entry carry them.
void setChannelFields(PChannelFields& entry, uint32_t sid, const EmulatorChannel& c) {
    entry.sid = sid;
    entry.asid = c.asid;
    entry.pid = c.pid;
    entry.users = c.users;
    entry.name = c.name;
    entry.owner = c.owner;
    entry.type = c.type;
    entry.limit = c.limit;
    entry.isPublic = c.isPublic;
    entry.logoIndex = c.logoIndex;
    entry.custLogoUrl = c.logoUrl;
}

Packets syncFavourites(EmulatorState& s, const PEmpty&) {
    PSyncSListRes res;
    for (const auto& [sid, f] : s.favourites) {
        const EmulatorChannel& c = channelOrEmpty(s, sid);
        PSListItem item;
        setChannelFields(item, sid, c);
        item.remark = f.remark;
        item.collectedType = f.collectedType;
        res.list.push_back(std::move(item));
    }
    return {EmulatorRoutes::answer<linfo::uri::kSyncSListRes>(res)};
}

Packets syncGuilds(EmulatorState& s, const PSyncMListReq& req) {
    PSyncMListRes res;
    if (req.uid == s.uid) {
        for (const auto& [sid, g] : s.guilds) {
            const EmulatorChannel& c = channelOrEmpty(s, sid);
            PGuildItem item;
            setChannelFields(item, sid, c);
            item.settle = g.settle;
            item.sex = c.sex;
            item.roler = g.role;
            res.list.push_back(std::move(item));
        }
    }
    return {EmulatorRoutes::answer<linfo::uri::kSyncMyListRes>(res)};
}

Packets addFavourite(EmulatorState& s, const PAddSess& req) {
    const EmulatorChannel* c = s.channel(req.sid);
    if (!c) return {EmulatorRoutes::answer<linfo::uri::kAddSess>(req, EmulatorSlistService::kNoSuchChannel)};
    s.favourites[req.sid].collectedType = req.collectedType;
    PAddSess res;
    res.sid = req.sid;
    res.asid = c->asid;
    res.pid = c->pid;
    res.name = c->name;
    res.owner = c->owner;
    res.limit = c->limit;
    res.collectedType = req.collectedType;
    return {EmulatorRoutes::answer<linfo::uri::kAddSess>(res)};
}

Packets removeFavourite(EmulatorState& s, const PRemoveSess& req) {
    s.favourites.erase(req.sid);
    PRemoveSess res;
    res.sid = req.sid;
    return {EmulatorRoutes::answer<linfo::uri::kRemoveSess>(res)};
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
    return {EmulatorRoutes::answer<linfo::uri::kRemarkSListSidNameRes>(res)};
}

Packets sessionInfo(EmulatorState& s, const PSessionInfoReq& req) {
    PropSet res;
    res.setNumber(key::kSid, req.sid);
    const EmulatorChannel* c = s.channel(req.sid);
    if (!c) return {EmulatorRoutes::answer<linfo::uri::kSessionInfo>(res, EmulatorSlistService::kNoSuchChannel)};
    res.set(key::kName, c->name);
    res.setNumber(key::kAsid, c->asid);
    res.setNumber(key::kPid, c->pid);
    res.setNumber(key::kOwner, c->owner);
    res.setNumber(key::kType, c->type);
    res.setNumber(key::kLimit, c->limit ? 1 : 0);
    res.setNumber(key::kPublic, c->isPublic ? 1 : 0);
    res.setNumber(key::kLogoIndex, c->logoIndex);
    res.set(key::kCustLogoUrl, c->logoUrl);
    return {EmulatorRoutes::answer<linfo::uri::kSessionInfo>(res)};
}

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
    return {EmulatorRoutes::answer<linfo::uri::kSyncQListRes>(res)};
}

Packets addQuick(EmulatorState& s, const PQListItem& req) {
    if (!s.channel(req.sid))
        return {EmulatorRoutes::answer<linfo::uri::kAddQListRes>(req, EmulatorSlistService::kNoSuchChannel)};
    s.quickList[req.sid] = req.tid;
    return {EmulatorRoutes::answer<linfo::uri::kAddQListRes>(quickItem(s, req.sid, req.tid))};
}

Packets removeQuick(EmulatorState& s, const PQListItem& req) {
    s.quickList.erase(req.sid);
    return {EmulatorRoutes::answer<linfo::uri::kRemoveQListRes>(quickItem(s, req.sid, req.tid))};
}

}  // namespace

void EmulatorSlistService::addRoutes(EmulatorRoutes& routes) {
    routes.add<linfo::uri::kSyncSList>(&syncFavourites);
    routes.add<linfo::uri::kSyncMList>(&syncGuilds);
    routes.add<linfo::uri::kAddSess>(&addFavourite);
    routes.add<linfo::uri::kRemoveSess>(&removeFavourite);
    routes.add<linfo::uri::kChangeRemark>(&remark);
    routes.add<linfo::uri::kSessionInfo>(&sessionInfo);
    routes.add<linfo::uri::kSyncQList>(&syncQuickList);
    routes.add<linfo::uri::kAddQList>(&addQuick);
    routes.add<linfo::uri::kRemoveQList>(&removeQuick);
}
