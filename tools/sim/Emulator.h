#pragma once

// The back-end emulator: answers every request the module sends as the
// services would, from a state that it keeps, and sends server pushes on
// demand. It can delay answers, drop the first N requests of a URI, and
// answer a URI with another result code.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EmulatorPacket {
    uint32_t uri = 0;
    uint32_t code = 200;
    std::string body;
    uint64_t delayMs = 0;  // after the request that caused it
};

struct EmulatorFaults {
    std::map<uint32_t, uint32_t> drop;      // request URI -> how many more to drop
    std::map<uint32_t, uint64_t> delayMs;   // request URI -> answer delay
    std::map<uint32_t, uint32_t> code;      // request URI -> result code of its answer
};

class EmulatorState;

class Emulator {
public:
    // The built-in demo account.
    Emulator();
    // A starting state read from a JSON file; throws std::runtime_error with
    // a readable reason when the file cannot be used.
    static Emulator fromJsonFile(const std::string& path);
    static Emulator fromJsonText(const std::string& text);
    ~Emulator();
    Emulator(Emulator&&) noexcept;
    Emulator& operator=(Emulator&&) noexcept;

    // A request the module sent (the body as the host marshalled it). Returns
    // the packets the services send back, none when the request is dropped or
    // needs no answer.
    std::vector<EmulatorPacket> onRequest(uint32_t uri, const std::string& service, const std::string& body);

    // Server pushes by name ("resync", "online", "version", "data", "code",
    // "text", "notice"), with optional named arguments. Throws
    // std::invalid_argument for an unknown push or argument.
    EmulatorPacket push(const std::string& name, const std::map<std::string, std::string>& args);
    static std::vector<std::string> pushNames();

    EmulatorFaults& faults();
    uint32_t uid() const;
    const std::string& credential() const;

private:
    explicit Emulator(std::unique_ptr<EmulatorState> state);
    std::unique_ptr<EmulatorState> m_state;
};
