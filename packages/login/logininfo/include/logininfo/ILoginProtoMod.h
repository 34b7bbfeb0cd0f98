#pragma once

#include <cstdint>

#include "protocomm/IProtoPacket.h"

/// \file
/// protocol::ILoginProtoMod, the module's interface to its host.

/// The interfaces of protocol modules, as their hosts see them.
namespace protocol {

/// The login-info module as a host sees it: what getModule returns. The module
/// owns it; releaseModule destroys it. Every call must come from the one thread
/// (or event loop) that serialises all calls into the module, the same thread
/// that runs the tasks of ILoginProtoHost::getTaskThread.
class ILoginProtoMod {
public:
    virtual ~ILoginProtoMod() = default;
    /// How many response URIs the host must route to onResponse.
    virtual uint32_t getResUriCount() = 0;
    /// Writes getResUriCount() URIs, ascending, into `out` (the caller's array).
    virtual void getResUris(uint32_t* out) = 0;
    /// How many user-interface request ids the host must route to onRequest.
    virtual uint32_t getReqIdCount() = 0;
    /// Writes getReqIdCount() ids, ascending, into `out` (the caller's array).
    virtual void getReqIds(uint32_t* out) = 0;
    /// Always 0.
    virtual uint32_t getReservedValue() = 0;
    /// A server packet; it belongs to the host and is valid only during the
    /// call. May throw sox::UnpackError (a sox::PacketError) for a malformed
    /// body; nothing was written or posted then.
    virtual void onResponse(IProtoPacket* packet) = 0;
    /// A user-interface request record (LInfoRequests.h, by its leading id); it
    /// belongs to the caller and is valid only during the call. Unknown ids and
    /// null pointer fields are ignored. May throw sox::PackError for a text too
    /// long for the wire; nothing was sent then.
    virtual void onRequest(const void* record) = 0;
};

}  // namespace protocol
