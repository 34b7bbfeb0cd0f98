#pragma once

/// \file
/// ILoginHostObserver, the receiver of host events.

/// Receives host events. The module implements it and registers itself with
/// ILoginProtoHost::addObserver; the host calls it on the module's thread.
class ILoginHostObserver {
public:
    /// One host event: `record` begins with its uint32 event id (90001
    /// LInfoHostLoginState, 14004 LInfoHostLoginFacts; other ids are ignored)
    /// and belongs to the host; it is valid only during the call.
    virtual void onHostEvent(const void* record) = 0;

protected:
    ~ILoginHostObserver() = default;
};
