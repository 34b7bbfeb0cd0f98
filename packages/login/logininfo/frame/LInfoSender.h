#pragma once

#include <cstdint>
#include <string>

namespace sox {
class Marshallable;
}
class LInfoContext;
struct LInfoSendRecord;

// The single way out of the module: wraps a request into a send record,
// routed to its back-end service, and hands it to the host.
class LInfoSender {
public:
    explicit LInfoSender(LInfoContext* context) : m_pContext(context) {}

    // A 90101 record: the host marshals `message` during the call.
    void send(uint32_t uri, const sox::Marshallable* message);
    // A 90102 record with bytes already packed; an empty service name means
    // the routed one.
    void sendRaw(uint32_t uri, const std::string* packedBytes, std::string service);

    // The back-end service of a URI, by exact match; "default" otherwise.
    static std::string routeService(uint32_t uri);

private:
    // Hands the record to the host: not once the module is released; a host
    // exception is held for the end of the host's call into the module.
    void deliver(const LInfoSendRecord* record);

    LInfoContext* m_pContext;
};
