#pragma once

// The request URIs the emulated services answer: for each, the services that
// receive it, the message class its body decodes as, and what the service
// does with the decoded request.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/Emulator.h"
#include "sim/EmulatorState.h"
#include "sox/Marshallable.h"

struct EmulatorRoute {
    uint32_t uri = 0;
    std::vector<std::string> services;
    std::string message;  // the class the body decodes as
    // Decodes the body (throwing sox::UnpackError when it does not) and
    // serves the request.
    std::function<std::vector<EmulatorPacket>(EmulatorState&, const std::string& body)> serve;
};

class EmulatorRoutes {
public:
    // Every route of every service.
    static const EmulatorRoutes& all();

    const EmulatorRoute* find(uint32_t uri) const;
    std::vector<uint32_t> uris() const;

    template <class Req>
    void add(uint32_t uri, std::vector<std::string> services, std::string message,
             std::vector<EmulatorPacket> (*serve)(EmulatorState&, const Req&)) {
        EmulatorRoute r;
        r.uri = uri;
        r.services = std::move(services);
        r.message = std::move(message);
        r.serve = [serve](EmulatorState& state, const std::string& body) {
            Req req;
            sox::unpackFromString(req, body);
            return serve(state, req);
        };
        m_routes[uri] = std::move(r);
    }

    // A request whose body the module does not build (the user interface
    // packs it): the service gets the bytes as they are.
    void addRaw(uint32_t uri, std::vector<std::string> services,
                std::vector<EmulatorPacket> (*serve)(EmulatorState&, const std::string&)) {
        EmulatorRoute r;
        r.uri = uri;
        r.services = std::move(services);
        r.message = "bytes";
        r.serve = serve;
        m_routes[uri] = std::move(r);
    }

    // A packet that carries `message` under `uri`.
    static EmulatorPacket answer(uint32_t uri, const sox::Marshallable& message, uint32_t code = 200);

private:
    std::map<uint32_t, EmulatorRoute> m_routes;
};
