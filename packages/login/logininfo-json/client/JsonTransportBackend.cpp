#include "JsonTransportBackend.h"

#include <vector>

#include "JsonHost.h"
#include "JsonOutbox.h"
#include "JsonValueCodec.h"
#include "protocol/LInfoWipe.h"
#include "protocol/LInfoMessageCatalog.h"

namespace linfojson {

namespace {

// Whether a value tree holds a field declared secret, anywhere in it.
bool holdsSecret(const sox::Value& root) {
    std::vector<const sox::Value*> left{&root};
    while (!left.empty()) {
        const sox::Value* v = left.back();
        left.pop_back();
        if (v->secret) return true;
        for (const sox::Value& item : v->items) left.push_back(&item);
        for (const auto& field : v->fields) left.push_back(&field.second);
    }
    return false;
}

}  // namespace

bool JsonTransportBackend::carriesSecret(uint32_t uri) {
    if (auto known = m_secret.find(uri); known != m_secret.end()) return known->second;
    // The message's declaration says: a field declared secret (the
    // credential) shows as such in the value of a message made empty,
    // without a copy of anything the body holds.
    const LInfoMessageCatalog::Entry* entry = LInfoMessageCatalog::instance().request(uri);
    const bool secret = entry && holdsSecret(entry->make()->toValue());
    m_secret.emplace(uri, secret);
    return secret;
}

void JsonTransportBackend::onRequest(uint32_t uri, const std::string& service, const std::string& body) {
    Json o = Json::object();
    o["@type"] = "request";
    o["uri"] = uri;
    o["service"] = JsonString(service.data(), service.size());
    std::string encoded = JsonValueCodec::base64Encode(body);
    o["body"] = JsonString(encoded.data(), encoded.size());
    linfo::wipe(encoded);
    if (carriesSecret(uri)) o["secret"] = true;
    m_outbox.put(std::move(o), m_host.extra());
}

}  // namespace linfojson
