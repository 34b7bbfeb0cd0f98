#pragma once

#include "JsonBackend.h"

namespace linfojson {

class JsonHost;
class JsonOutbox;

// The application's own transport: each request the module sends goes out
// as a "request" object; the application hands the answers and pushes back
// as "packet" objects.
class JsonTransportBackend final : public JsonBackend {
public:
    JsonTransportBackend(JsonHost& host, JsonOutbox& outbox) : m_host(host), m_outbox(outbox) {}
    void onRequest(uint32_t uri, const std::string& service, const std::string& body) override;

private:
    JsonHost& m_host;
    JsonOutbox& m_outbox;
};

}  // namespace linfojson
