#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "sim/Emulator.h"
#include "JsonBackend.h"
#include "JsonTypes.h"

namespace linfojson {

class JsonHost;
class JsonOutbox;

// The built-in back end: tools/sim's emulator answers every request from the
// account state it keeps (the built-in demo account, or a state as
// `logininfo-sim --state` reads it), on the wall clock.
class JsonEmulatorBackend final : public JsonBackend {
public:
    JsonEmulatorBackend(JsonHost& host, JsonOutbox& outbox, Emulator emulator);

    void onRequest(uint32_t uri, const std::string& service, const std::string& body) override;
    // A server push by name; its packet is delivered after the current step.
    void push(const std::string& name, const std::map<std::string, std::string>& args);
    Emulator& emulator() { return m_emulator; }

private:
    JsonHost& m_host;
    JsonOutbox& m_outbox;
    Emulator m_emulator;
    uint32_t m_startTime = 0;
    std::chrono::steady_clock::time_point m_started;
};

}  // namespace linfojson
