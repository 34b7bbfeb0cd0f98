#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "JsonTypes.h"

namespace linfojson {

// The session properties the module asks the host for (getProperty), read
// from the configuration's "session" object or a "setSession" request. The
// credential (property 112) lives only here: wiped when it is replaced and
// when the session goes, never written out.
class JsonSession {
public:
    JsonSession();
    ~JsonSession();
    JsonSession(const JsonSession&) = delete;
    JsonSession& operator=(const JsonSession&) = delete;

    // Sets the properties the object names ("uid", "cookie", "accountName",
    // "credential", "clientVersion", "publicIp", "value106"); throws
    // JsonError naming an unknown field or a value of the wrong type, and
    // then changes nothing.
    void apply(const Json& session);

    // For getProperty: a pointer that stays valid until the property changes.
    const void* property(int key) const;
    uint32_t uid() const { return m_numbers.at(102); }
    const std::string& credential() const { return m_texts.at(112); }

private:
    std::map<int, uint32_t> m_numbers;
    std::map<int, std::string> m_texts;
};

}  // namespace linfojson
