#include "emulator/Emulator.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "emulator/DemoAccount.h"
#include "emulator/EmulatorJson.h"
#include "emulator/EmulatorPushes.h"
#include "emulator/EmulatorRoutes.h"
#include "emulator/EmulatorState.h"

Emulator::Emulator() : Emulator(std::make_unique<EmulatorState>(DemoAccount::state())) {}

Emulator::Emulator(std::unique_ptr<EmulatorState> state) : m_state(std::move(state)) {}

Emulator Emulator::fromJsonFile(const std::string& path) {
    return Emulator(std::make_unique<EmulatorState>(EmulatorJson::readFile(path)));
}

Emulator Emulator::fromJsonText(const std::string& text) {
    return Emulator(std::make_unique<EmulatorState>(EmulatorJson::parse(text)));
}

Emulator Emulator::fromState(const EmulatorState& state) { return Emulator(std::make_unique<EmulatorState>(state)); }

Emulator::~Emulator() = default;
Emulator::Emulator(Emulator&&) noexcept = default;
Emulator& Emulator::operator=(Emulator&&) noexcept = default;

std::vector<EmulatorPacket> Emulator::onRequest(uint32_t uri, const std::string& service, const std::string& body) {
    m_last = EmulatorHandling();
    const EmulatorRoute* route = EmulatorRoutes::all().find(uri);
    if (!route) {
        m_diagnostics.push_back("request " + std::to_string(uri) + ": no emulated service answers this URI");
        return {};
    }
    if (std::find(route->services.begin(), route->services.end(), service) == route->services.end()) {
        std::string wanted;
        for (const std::string& s : route->services) wanted += (wanted.empty() ? "\"" : ", \"") + s + "\"";
        m_diagnostics.push_back("request " + std::to_string(uri) + ": sent to service \"" + service +
                                "\", which does not receive it (served by " + wanted + ")");
        return {};
    }
    if (auto drop = m_faults.drop.find(uri); drop != m_faults.drop.end()) {
        if (drop->second > 0) {
            m_last.dropped = true;
            m_last.dropsLeft = --drop->second;
            if (drop->second == 0) m_faults.drop.erase(drop);
            return {};
        }
        m_faults.drop.erase(drop);
    }

    auto code = m_faults.code.find(uri);
    bool refused = code != m_faults.code.end() && code->second != 200;
    // A refused request is served on a copy, so that it changes nothing.
    std::optional<EmulatorState> scratch;
    if (refused) scratch = *m_state;
    std::vector<EmulatorPacket> packets;
    try {
        packets = route->serve(refused ? *scratch : *m_state, body);
    } catch (const std::exception& e) {
        m_diagnostics.push_back("request " + std::to_string(uri) + ": the body does not decode as " + route->message +
                                " (" + e.what() + ")");
        return {};
    }

    auto delay = m_faults.delayMs.find(uri);
    for (EmulatorPacket& p : packets) {
        if (refused) {
            p.codeBefore = p.code;
            p.code = code->second;
        }
        if (delay != m_faults.delayMs.end()) {
            p.delayMs += delay->second;
            p.faultDelayMs = delay->second;
        }
    }
    return packets;
}

EmulatorPacket Emulator::push(const std::string& name, const std::map<std::string, std::string>& args) {
    return EmulatorPushes::build(*m_state, name, args);
}

std::vector<std::string> Emulator::pushNames() { return EmulatorPushes::names(); }

std::vector<std::string> Emulator::pushArguments(const std::string& name) { return EmulatorPushes::arguments(name); }

std::vector<uint32_t> Emulator::requestUris() { return EmulatorRoutes::all().uris(); }

EmulatorFaults& Emulator::faults() { return m_faults; }

uint32_t Emulator::uid() const { return m_state->uid; }

const std::string& Emulator::credential() const { return m_state->credential; }

const EmulatorState& Emulator::state() const { return *m_state; }

EmulatorState& Emulator::state() { return *m_state; }

std::vector<std::string> Emulator::takeDiagnostics() { return std::exchange(m_diagnostics, {}); }
