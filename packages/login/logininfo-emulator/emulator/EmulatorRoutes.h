#pragma once

// The request URIs the emulated services answer: for each, the services that
// receive it, the message class its body decodes as, and what the service
// does with the decoded request.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "protocol/LInfoExchanges.h"
#include "protocol/LInfoMessageCatalog.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorState.h"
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

    // The request of `Uri` (the module's exchange table): its message, the
    // service it goes to and the name of its message come from the table, so
    // that the emulator serves exactly what the module sends.
    template <uint32_t Uri>
    void add(std::vector<EmulatorPacket> (*serve)(EmulatorState&, const typename linfo::RequestOf<Uri>::Message&)) {
        add<Uri>({linfo::RequestOf<Uri>::service}, serve);
    }
    // … received by several services.
    template <uint32_t Uri>
    void add(std::vector<std::string> services,
             std::vector<EmulatorPacket> (*serve)(EmulatorState&, const typename linfo::RequestOf<Uri>::Message&)) {
        route(Uri, std::move(services), LInfoMessageCatalog::instance().request(Uri)->name, decoding(serve));
    }

    // A request whose message the user interface builds: the service decodes
    // it as a Req, named `message`.
    template <uint32_t Uri, class Req>
    void addBuiltByUserInterface(std::string message,
                                 std::vector<EmulatorPacket> (*serve)(EmulatorState&, const Req&)) {
        static_assert(std::is_same_v<typename linfo::RequestOf<Uri>::Message, sox::Marshallable>,
                      "the module builds this URI's message");
        route(Uri, {linfo::RequestOf<Uri>::service}, std::move(message), decoding(serve));
    }

    // A request whose body the module does not build (the user interface
    // packs it): the service gets the bytes as they are.
    template <uint32_t Uri>
    void addRaw(std::vector<EmulatorPacket> (*serve)(EmulatorState&, const std::string&)) {
        static_assert(std::is_same_v<typename linfo::RequestOf<Uri>::Message, std::string>,
                      "this URI carries a message the module builds");
        route(Uri, {linfo::RequestOf<Uri>::service}, "bytes", serve);
    }

    // A packet that carries `message` under `Uri`, whose answer row names
    // that message.
    template <uint32_t Uri, class Message>
    static EmulatorPacket answer(const Message& message, uint32_t code = 200) {
        static_assert(std::is_same_v<Message, typename linfo::AnswerOf<Uri>::Message>,
                      "this message does not travel under this URI");
        return answer(Uri, message, code);
    }
    // The same, unchecked, for a URI the module does not register.
    static EmulatorPacket answer(uint32_t uri, const sox::Marshallable& message, uint32_t code = 200);

private:
    using Serve = std::function<std::vector<EmulatorPacket>(EmulatorState&, const std::string& body)>;

    // A service that gets its request decoded as a Req.
    template <class Req>
    static Serve decoding(std::vector<EmulatorPacket> (*serve)(EmulatorState&, const Req&)) {
        return [serve](EmulatorState& state, const std::string& body) {
            Req req;
            // The credential a request carries (the profile request's) is
            // wiped before the request's memory goes, on every way out.
            struct WipeSecrets {
                Req& r;
                ~WipeSecrets() { r.wipeSecrets(); }
            } wipeSecrets{req};
            sox::unpackFromString(req, body);
            return serve(state, req);
        };
    }

    void route(uint32_t uri, std::vector<std::string> services, std::string message, Serve serve) {
        m_routes[uri] = EmulatorRoute{uri, std::move(services), std::move(message), std::move(serve)};
    }

    std::map<uint32_t, EmulatorRoute> m_routes;
};
