/*
 * Answers the module's requests from an in-process emulator instead of a network. A request is run
 * through the emulator at once, but its answers are queued on the host with their delays and reach
 * the module later through deliver. Pushes take the same queue and the same last step. When
 * tracing is on, both directions also put a decoded object in the outbox, while faults change the
 * emulator's state for the requests that follow.
 */
#include "JsonEmulatorBackend.h"

#include "JsonError.h"
#include "JsonHost.h"
#include "JsonOutbox.h"
#include "JsonValueCodec.h"
#include "protocol/LInfoMessageCatalog.h"
#include "sox/PacketError.h"
#include "sox/Value.h"

namespace linfojson {

namespace {

// The message's name and its fields as the module's catalog decodes them;
// a body that does not decode has null fields.
void describe(Json& o, const LInfoMessageCatalog::Entry* entry, const std::string& body) {
    o["name"] = entry ? entry->name : "";
    // Set to null first, so an unknown URI, a failed decode and a tree over the budget all leave
    // the key present.
    o["fields"] = nullptr;
    if (!entry) return;
    auto message = entry->make();
    // The profile request's credential is decoded with the rest: wiped
    // before the message goes, on every way out.
    struct WipeSecrets {
        // Declared after the message, so it is destroyed first and the reference is still valid
        // when the wipe runs.
        sox::Marshallable& m;
        ~WipeSecrets() { m.wipeSecrets(); }
    } wipeSecrets{*message};
    try {
        sox::unpackFromString(*message, body);
        // A compressed section may inflate to millions of list items: the
        // fields of a tree past 64 MiB (some 600,000 items) are left null too.
        sox::Value value;
        {
            sox::ValueBudget tree(std::size_t{64} << 20);
            value = message->toValue();
        }
        o["fields"] = JsonValueCodec::toJson(value);
    } catch (const sox::PacketError&) {
    } catch (const sox::ValueTooLarge&) {
    }
}

}  // namespace

// The start time is read from the member, as the parameter has been moved from by then; this needs
// m_emulator declared before m_startTime in the class.
JsonEmulatorBackend::JsonEmulatorBackend(JsonHost& host, JsonOutbox& outbox, linfo::emulator::Emulator emulator,
                                         bool trace)
    : m_host(host), m_outbox(outbox), m_emulator(std::move(emulator)), m_trace(trace), m_startTime(m_emulator.time()) {}

// The clock is set before the emulator runs, in whole seconds: with now() at 2500, the emulator's
// time is the start time plus 2.
void JsonEmulatorBackend::onRequest(uint32_t uri, const std::string& service, const std::string& body) {
    // The services stamp what they record with the time.
    m_emulator.setTime(m_startTime + static_cast<uint32_t>(m_host.now() / 1000));
    std::vector<linfo::emulator::Packet> answers = m_emulator.onRequest(uri, service, body);
    // Counted even with tracing off. The first request gets 1, which leaves 0 to mark a push in
    // deliver.
    const uint32_t number = ++m_sent;
    if (m_trace) {
        Json o = Json::object();
        o["@type"] = "wireRequest";
        o["time"] = m_host.now();
        o["number"] = number;
        o["uri"] = uri;
        o["service"] = JsonString(service.data(), service.size());
        describe(o, LInfoMessageCatalog::instance().request(uri), body);
        o["dropped"] = m_emulator.lastHandling().dropped;
        m_outbox.put(std::move(o), m_host.extra());
    }
    for (const std::string& why : m_emulator.takeDiagnostics()) {
        Json note = Json::object();
        note["@type"] = "error";
        std::string text = "the emulator does not answer: " + why;
        note["message"] = JsonString(text.data(), text.size());
        m_outbox.put(std::move(note), m_host.extra());
    }
    for (linfo::emulator::Packet& p : answers) {
        // The packet is captured by copy because the vector is gone when the step runs; the step
        // also holds this, so the backend must outlive the queued steps.
        m_host.later(p.delayMs, m_host.extra(), [this, p, number] { deliver(p, number, false); });
    }
}

void JsonEmulatorBackend::push(const std::string& name, const std::map<std::string, std::string>& args) {
    linfo::emulator::Packet p = m_emulator.push(name, args);
    m_host.later(p.delayMs, m_host.extra(), [this, p] { deliver(p, 0, true); });
}

void JsonEmulatorBackend::deliver(const linfo::emulator::Packet& p, uint32_t answers, bool push) {
    if (m_trace) {
        Json o = Json::object();
        o["@type"] = "wirePacket";
        o["time"] = m_host.now();
        o["uri"] = p.uri;
        o["code"] = p.code;
        describe(o, LInfoMessageCatalog::instance().response(p.uri), p.body);
        o["answers"] = answers;
        o["push"] = push;
        o["faultDelayMs"] = p.faultDelayMs;
        o["codeBefore"] = p.codeBefore;
        m_outbox.put(std::move(o), m_host.extra());
    }
    // Comes after the trace, so the wirePacket object is in the outbox before anything the module
    // puts there in response.
    m_host.deliver(p.uri, p.code, p.body);
}

void JsonEmulatorBackend::fault(const std::string& action, const Json& request) {
    linfo::emulator::Faults& faults = m_emulator.faults();
    const bool hasUri = request.contains("uri");
    // Whether the field was given is decided by hasUri, not by this value.
    const uint32_t uri = uint32Of(request, "uri");
    if (action == "clear") {
        if (!hasUri) {
            faults = linfo::emulator::Faults();
            return;
        }
        faults.drop.erase(uri);
        faults.delayMs.erase(uri);
        faults.code.erase(uri);
        return;
    }
    if (action != "drop" && action != "delay" && action != "code")
        throw JsonError("field 'action': expected \"drop\", \"delay\", \"code\" or \"clear\"");
    if (!hasUri) throw JsonError("field 'uri': missing (the request URI whose answers the fault takes)");
    if (action == "drop") {
        // Replaces an earlier count instead of adding to it: a drop of 3 followed by a drop of 2
        // leaves 2.
        faults.drop[uri] = uint32Of(request, "count", 1);
    } else if (action == "delay") {
        if (!request.contains("ms")) throw JsonError("field 'ms': missing (the delay of the answers)");
        faults.delayMs[uri] = uint32Of(request, "ms");
    } else {
        if (!request.contains("code")) throw JsonError("field 'code': missing (the result code of the answers)");
        faults.code[uri] = uint32Of(request, "code", 200);
    }
}

}  // namespace linfojson
