#pragma once

// The back-end emulator: answers every request the module sends as the
// services would, from a state that it keeps, and sends server pushes on
// demand. It can delay answers, drop the first N requests of a URI, and
// answer a URI with another result code.
//
// What each service answers is described in EmulatorUserService.h,
// EmulatorSlistService.h, EmulatorGuildService.h, EmulatorMiscService.h,
// EmulatorAccountService.h and EmulatorPipService.h; the pushes in
// EmulatorPushes.h; the starting state's file form in EmulatorJson.h.
//
// This is the library's own class, which the library's tests use directly
// (with the state and the services); liblogininfo-emulator.so exports
// linfo::emulator::Emulator (logininfo/emulator.h), which wraps it, and
// every host (the reference host, the JSON client) goes through that.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logininfo/emulator.h"

// The packets, the handling and the faults are the public API's own
// (logininfo/emulator.h), which hands them out as they are.
using EmulatorPacket = linfo::emulator::Packet;
using EmulatorHandling = linfo::emulator::Handling;
using EmulatorFaults = linfo::emulator::Faults;

class EmulatorState;

class Emulator {
public:
    // The built-in demo account.
    Emulator();
    // A starting state read from a JSON file; throws std::runtime_error with
    // a readable reason when the file cannot be used.
    static Emulator fromJsonFile(const std::string& path);
    static Emulator fromJsonText(const std::string& text);
    static Emulator fromState(const EmulatorState& state);
    ~Emulator();
    Emulator(Emulator&&) noexcept;
    Emulator& operator=(Emulator&&) noexcept;

    // A request the module sent (the body as the host marshalled it). Returns
    // the packets the services send back, none when the request is dropped or
    // needs no answer.
    //
    // In this order: a URI that no emulated service answers, or a request
    // sent to a service that does not receive its URI, gets no answer and
    // leaves a diagnostic; a drop fault takes the request (no answer, no
    // change); a body that does not decode gets no answer and leaves a
    // diagnostic; otherwise the service answers. A delay fault adds to every
    // answer's delay. A code fault other than 200 replaces every answer's
    // result code, and the service then changes nothing (it refused).
    std::vector<EmulatorPacket> onRequest(uint32_t uri, const std::string& service, const std::string& body);

    // Server pushes by name ("resync", "online", "version", "data", "code",
    // "text", "notice"), with optional named arguments. Throws
    // std::invalid_argument for an unknown push or argument.
    EmulatorPacket push(const std::string& name, const std::map<std::string, std::string>& args);
    static std::vector<std::string> pushNames();
    // The arguments of a push with their defaults, "name=default".
    static std::vector<std::string> pushArguments(const std::string& name);

    // The request URIs the emulated services answer.
    static std::vector<uint32_t> requestUris();

    EmulatorFaults& faults();
    uint32_t uid() const;
    const std::string& credential() const;
    // The state as it stands; the host may change it (its time, for one).
    const EmulatorState& state() const;
    EmulatorState& state();

    // Why requests since the last call went unanswered, oldest first
    // (unknown URI, wrong service, undecodable body); empties the list. The
    // lines never hold the credential.
    std::vector<std::string> takeDiagnostics();
    // What onRequest did with the last request (dropped or not).
    const EmulatorHandling& lastHandling() const { return m_last; }

private:
    explicit Emulator(std::unique_ptr<EmulatorState> state);
    std::unique_ptr<EmulatorState> m_state;
    EmulatorFaults m_faults;
    std::vector<std::string> m_diagnostics;
    EmulatorHandling m_last;
};
