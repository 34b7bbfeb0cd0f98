#include "emulator/EmulatorAccountService.h"

#include "protocol/LInfoMiscMessages.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

using Packets = std::vector<EmulatorPacket>;

Packets airTicket(EmulatorState& s, const PUint32& req) {
    PAirTicketGetSidRes res;
    res.second = req.value;
    if (auto it = s.airTickets.find(req.value); it != s.airTickets.end()) {
        res.first = it->second;
    } else {
        res.result = EmulatorAccountService::kNoSuchTicket;
    }
    return {EmulatorRoutes::answer<linfo::uri::kAirTicketGetSidRes>(res)};
}

Packets airTickets(EmulatorState& s, const PAirTicketBatchGetSid& req) {
    PAirTicketBatchGetSidRes res;
    for (uint32_t ticket : req.values) {
        if (auto it = s.airTickets.find(ticket); it != s.airTickets.end()) res.sids[ticket] = it->second;
    }
    return {EmulatorRoutes::answer<linfo::uri::kAirTicketBatchGetSidRes>(res)};
}

Packets safetyLevel(EmulatorState& s, const PUint32&) {
    PGetQuerySafetyLevelRes res;
    res.resCode = 200;
    res.value = s.safety.level;
    res.value2 = static_cast<uint16_t>(s.safety.value2);
    res.text1 = s.safety.text1;
    res.text2 = s.safety.text2;
    return {EmulatorRoutes::answer<linfo::uri::kGetQuerySafetyLevelRes>(res)};
}

Packets beginner(EmulatorState& s, const PTextPair& req) {
    PCheckBeginnerRes res;
    if (req.value != s.uid || req.key != s.udb) {
        res.text = "unknown account";
    } else {
        res.flag = s.beginner;
        res.text = s.beginner ? "welcome, newcomer" : "";
    }
    return {EmulatorRoutes::answer<linfo::uri::kCheckBeginnerRes>(res)};
}

Packets dataToAntiService(EmulatorState&, const PTextPair&) { return {}; }
Packets dataToServer(EmulatorState&, const PPushDataToServer&) { return {}; }
Packets serviceText(EmulatorState&, const PString&) { return {}; }

}  // namespace

void EmulatorAccountService::addRoutes(EmulatorRoutes& routes) {
    routes.add<linfo::uri::kAirTicketGetSid>(&airTicket);
    routes.add<linfo::uri::kAirTicketBatchGetSid>(&airTickets);
    routes.add<linfo::uri::kQuerySafetyLevel>(&safetyLevel);
    routes.add<linfo::uri::kCheckBeginner>(&beginner);
    routes.add<linfo::uri::kPushDataToAntiService>({"antiserver", "anticentralservice", "antipindaosvr", "default"},
                                                   &dataToAntiService);
    routes.add<linfo::uri::kPushDataToServer>(&dataToServer);
    routes.add<linfo::uri::kServiceText>(&serviceText);
}
