#pragma once

#include <cstdint>
#include <string>

#include "protocomm/IProtoPacket.h"
#include "sox/Export.h"

/// \file
/// sox::BytesPacket, a server packet over bytes it owns.

namespace sox {

/// A server packet over bytes it owns: what a host hands to onResponse when
/// the body is to live with the packet. A host that keeps the bytes until
/// onResponse returns hands a sox::BorrowedPacket instead, which does not
/// copy them.
class LINFOWIRE_API BytesPacket : public IProtoPacket {
public:
    /// The packet of URI `uri` and result code `resCode` whose body is `body`.
    BytesPacket(uint32_t uri, uint32_t resCode, std::string body);
    ~BytesPacket() override;

    uint32_t getUri() const override { return m_uri; }
    uint32_t getResCode() const override { return m_resCode; }
    /// Runs message.unmarshal over the whole body.
    void unmarshal(sox::Marshallable& message) const override;

    /// The body's bytes.
    const std::string& body() const { return m_body; }

private:
    uint32_t m_uri;
    uint32_t m_resCode;
    std::string m_body;
};

}  // namespace sox
