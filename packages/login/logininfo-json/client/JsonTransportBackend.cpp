/*
 * Turns each outgoing request into a "request" object, its body in base64 so that binary bytes
 * survive JSON text, and queues it in the outbox.
 */
#include "JsonTransportBackend.h"

#include "JsonHost.h"
#include "JsonOutbox.h"
#include "JsonValueCodec.h"
#include "LInfoWipe.h"

namespace linfojson {

void JsonTransportBackend::onRequest(uint32_t uri, const std::string& service, const std::string& body) {
    Json o = Json::object();
    o["@type"] = "request";
    o["uri"] = uri;
    o["service"] = JsonString(service.data(), service.size());
    std::string encoded = JsonValueCodec::base64Encode(body);
    o["body"] = JsonString(encoded.data(), encoded.size());
    // This plain string needs wiping by hand; the JsonString copy is cleared by its allocator.
    linfo::wipe(encoded);
    m_outbox.put(std::move(o), m_host.extra());
}

}  // namespace linfojson
