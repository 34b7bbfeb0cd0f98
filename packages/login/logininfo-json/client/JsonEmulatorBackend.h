#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "JsonBackend.h"
#include "JsonTypes.h"
#include "logininfo/emulator.h"

namespace linfojson {

class JsonHost;
class JsonOutbox;

// The built-in back end: the emulator (liblogininfo-emulator) answers every request from the
// account state it keeps (the built-in demo account, or a state as
// `logininfo-sim --state` reads it), on the host's clock. With tracing on,
// every request the module sends comes out as a "wireRequest" object and
// every packet the emulator delivers as a "wirePacket" one, their fields
// decoded (a secret field null), for a picture of the exchanges.
class JsonEmulatorBackend final : public JsonBackend {
public:
    JsonEmulatorBackend(JsonHost& host, JsonOutbox& outbox, linfo::emulator::Emulator emulator, bool trace = false);

    void onRequest(uint32_t uri, const std::string& service, const std::string& body) override;
    // A server push by name; its packet is delivered after the current step.
    void push(const std::string& name, const std::map<std::string, std::string>& args);
    // The emulator's faults: "drop" the next `count` requests of `uri`,
    // "delay" its answers by `ms`, answer it with result `code`, or "clear"
    // them all (of `uri` alone when it is given). Throws JsonError for a
    // fault it does not know.
    void fault(const std::string& action, const Json& request);
    linfo::emulator::Emulator& emulator() { return m_emulator; }

private:
    void deliver(const linfo::emulator::Packet& packet, uint32_t answers, bool push);

    JsonHost& m_host;
    JsonOutbox& m_outbox;
    linfo::emulator::Emulator m_emulator;
    bool m_trace = false;
    uint32_t m_startTime = 0;
    uint32_t m_sent = 0;  // requests the module sent, to number them
};

}  // namespace linfojson
