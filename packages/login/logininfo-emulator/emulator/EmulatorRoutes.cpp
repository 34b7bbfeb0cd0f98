#include "emulator/EmulatorRoutes.h"

#include "emulator/EmulatorAccountService.h"
#include "emulator/EmulatorGuildService.h"
#include "emulator/EmulatorMiscService.h"
#include "emulator/EmulatorPipService.h"
#include "emulator/EmulatorSlistService.h"
#include "emulator/EmulatorUserService.h"

const EmulatorRoutes& EmulatorRoutes::all() {
    static const EmulatorRoutes routes = [] {
        EmulatorRoutes r;
        EmulatorUserService::addRoutes(r);
        EmulatorSlistService::addRoutes(r);
        EmulatorGuildService::addRoutes(r);
        EmulatorMiscService::addRoutes(r);
        EmulatorAccountService::addRoutes(r);
        EmulatorPipService::addRoutes(r);
        return r;
    }();
    return routes;
}

const EmulatorRoute* EmulatorRoutes::find(uint32_t uri) const {
    auto it = m_routes.find(uri);
    return it == m_routes.end() ? nullptr : &it->second;
}

std::vector<uint32_t> EmulatorRoutes::uris() const {
    std::vector<uint32_t> out;
    for (const auto& [uri, r] : m_routes) out.push_back(uri);
    return out;
}

EmulatorPacket EmulatorRoutes::answer(uint32_t uri, const sox::Marshallable& message, uint32_t code) {
    EmulatorPacket p;
    p.uri = uri;
    p.code = code;
    p.body = sox::packToString(message);
    return p;
}
