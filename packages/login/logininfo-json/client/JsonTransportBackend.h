#pragma once

#include <map>

#include "JsonBackend.h"

namespace linfojson {

class JsonHost;
class JsonOutbox;

// The application's own transport: each request the module sends goes out
// as a "request" object; the application hands the answers and pushes back
// as "packet" objects.
//
// The body of a request whose message declares a secret field holds the
// credential (the profile request, 1795 PGetAndCheckUInfoReq: the module
// marshals the session's credential, property 112, into its passwd field):
// its object carries "secret": true, and its "body" is then the one member
// that holds the credential.
class JsonTransportBackend final : public JsonBackend {
public:
    JsonTransportBackend(JsonHost& host, JsonOutbox& outbox) : m_host(host), m_outbox(outbox) {}
    void onRequest(uint32_t uri, const std::string& service, const std::string& body) override;

private:
    // Whether the message sent under `uri` declares a secret field; known
    // once asked, per URI.
    bool carriesSecret(uint32_t uri);

    JsonHost& m_host;
    JsonOutbox& m_outbox;
    std::map<uint32_t, bool> m_secret;
};

}  // namespace linfojson
