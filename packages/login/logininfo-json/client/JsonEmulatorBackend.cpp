#include "JsonEmulatorBackend.h"

#include "sim/EmulatorState.h"
#include "JsonHost.h"
#include "JsonOutbox.h"
#include "JsonValueCodec.h"

namespace linfojson {

JsonEmulatorBackend::JsonEmulatorBackend(JsonHost& host, JsonOutbox& outbox, Emulator emulator)
    : m_host(host),
      m_outbox(outbox),
      m_emulator(std::move(emulator)),
      m_startTime(m_emulator.state().time),
      m_started(std::chrono::steady_clock::now()) {}

void JsonEmulatorBackend::onRequest(uint32_t uri, const std::string& service, const std::string& body) {
    // The services stamp what they record with the time.
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started);
    m_emulator.state().time = m_startTime + static_cast<uint32_t>(elapsed.count());
    std::vector<EmulatorPacket> answers = m_emulator.onRequest(uri, service, body);
    for (const std::string& why : m_emulator.takeDiagnostics()) {
        Json note = Json::object();
        note["@type"] = "error";
        std::string text = "the emulator does not answer: " + why;
        note["message"] = JsonString(text.data(), text.size());
        m_outbox.put(std::move(note), m_host.extra());
    }
    for (EmulatorPacket& p : answers) {
        m_host.later(p.delayMs, m_host.extra(), [this, p] { m_host.deliver(p.uri, p.code, p.body); });
    }
}

void JsonEmulatorBackend::push(const std::string& name, const std::map<std::string, std::string>& args) {
    EmulatorPacket p = m_emulator.push(name, args);
    m_host.later(p.delayMs, m_host.extra(), [this, p] { m_host.deliver(p.uri, p.code, p.body); });
}

}  // namespace linfojson
