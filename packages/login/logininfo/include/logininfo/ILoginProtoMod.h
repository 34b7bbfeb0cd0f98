#pragma once

#include <cstdint>

class IProtoPacket;

namespace protocol {


// The login-info module as a host sees it. Every call must come from the one
// thread (or event loop) that serialises all calls into the module.
class ILoginProtoMod {
public:
    virtual ~ILoginProtoMod() = default;
    // Response URIs the host must route to onResponse.
    virtual uint32_t getResUriCount() = 0;
    // Writes getResUriCount() URIs, ascending.
    virtual void getResUris(uint32_t* out) = 0;
    // User-interface request ids the host must route to onRequest.
    virtual uint32_t getReqIdCount() = 0;
    // Writes getReqIdCount() ids, ascending.
    virtual void getReqIds(uint32_t* out) = 0;
    // Always 0.
    virtual uint32_t getReservedValue() = 0;
    // A server packet; valid only during the call. May throw
    // sox::UnpackError for a malformed body.
    virtual void onResponse(IProtoPacket* packet) = 0;
    // A user-interface request record (see LInfoRequests.h); valid only during
    // the call. May throw sox::PackError for a text too long for the wire.
    virtual void onRequest(const void* record) = 0;
};

}  // namespace protocol
