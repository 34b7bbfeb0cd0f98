#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "protocol/LInfoExchanges.h"

class LInfoContext;
struct LInfoSendRecord;

// The single way out of the module: wraps a request into a send record,
// routed to its back-end service, and hands it to the host.
class LInfoSender {
public:
    explicit LInfoSender(LInfoContext* context) : m_pContext(context) {}

    // The request of `Uri` (frame/LInfoExchanges.h): a message of another
    // type than the exchange's does not compile.
    template <uint32_t Uri, class Message>
    void send(const Message& message) {
        static_assert(std::is_same_v<Message, typename linfo::RequestOf<Uri>::Message>,
                      "this message does not travel under this URI");
        send(Uri, &message);
    }
    // The request of `Uri` as bytes the user interface packed.
    template <uint32_t Uri>
    void sendRaw(const std::string& packedBytes) {
        static_assert(std::is_same_v<std::string, typename linfo::RequestOf<Uri>::Message>,
                      "this URI does not carry bytes packed elsewhere");
        sendRaw(Uri, &packedBytes, std::string());
    }
    // The request of `Uri` packed here, so that a text too long for its
    // field fails (sox::PackError) before anything reaches the host, and
    // sent as bytes to `service` (the routed one when empty).
    template <uint32_t Uri, class Message>
    void sendPacked(const Message& message, std::string service) {
        static_assert(std::is_same_v<Message, typename linfo::RequestOf<Uri>::Message>,
                      "this message does not travel under this URI");
        const std::string packed = sox::packToString(message);
        sendRaw(Uri, &packed, std::move(service));
    }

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
