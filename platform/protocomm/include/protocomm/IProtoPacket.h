#pragma once

#include <cstdint>

/// \file
/// IProtoPacket, a server packet as the host hands it to the module.

namespace sox {
class Marshallable;
}

/// A server packet as the host library delivers it: URI, result code and a
/// body that decodes into a message. The host owns it; the module uses it only
/// during onResponse. sox::BorrowedPacket (over bytes the host keeps) and
/// sox::BytesPacket (over bytes it owns) are ready implementations.
class IProtoPacket {
public:
    virtual ~IProtoPacket() = default;
    /// The packet's URI: (command << 8) | service number.
    virtual uint32_t getUri() const = 0;
    /// The server's result code; the module acts only on 200.
    virtual uint32_t getResCode() const = 0;
    /// Decode the body into `message` (calls message.unmarshal over the body).
    /// Throws sox::UnpackError when the body is too short.
    virtual void unmarshal(sox::Marshallable& message) const = 0;
};
