#pragma once

#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ProtoTaskThread.h"

/// \file
/// ILoginProtoHost, the services a protocol host offers to a login module.

/// The services a protocol host offers to a login module; the host implements
/// it and hands it to getModule. Every record passed through this interface
/// begins with a uint32 id that names its layout; the record lives on the
/// caller's stack for the duration of the call, and whatever the host keeps of
/// it, it copies during the call. The module calls these operations only from
/// the thread that is calling into it (a request, a packet, a host event or a
/// task it posted), including from its destructor (removeObserver, and
/// ProtoTaskThread::remove).
class ILoginProtoHost {
public:
    /// Send an outgoing request: `record` is a LInfoSendRecord (id 90101: marshal
    /// the message during this call; 90102: take the packed bytes). No answer is
    /// expected here; the server's answer comes back later through onResponse.
    virtual void sendRequest(const void* record) = 0;
    /// Deliver an event record (LInfoEvents.h, by its leading id) to whoever
    /// listens for it. The module ignores the return value: any value is fine
    /// (0 by convention). Pointer fields of the record are valid only during
    /// the call.
    virtual int postEvent(const void* record) = 0;
    /// Point *value at the current value of session property `key`: a uint32
    /// for keys 102, 104 and 106, a std::string for 103, 108, 112 and 113
    /// (linfo::kProp*). The value must still be alive when getProperty
    /// returns (a member of the host or a static, not a local of
    /// getProperty): the module reads the number or copies the text then,
    /// before its next call into the host, and keeps no pointer to it. A host
    /// that leaves *value unwritten makes the property read as 0 or empty.
    virtual void getProperty(int key, const void** value) = 0;
    /// The task thread on which the module's timers run: the same one every
    /// time, owned by the host, alive as long as the module. Its tasks must run
    /// on the thread that makes every other call into the module.
    virtual ProtoTaskThread* getTaskThread() = 0;
    /// From now on deliver every host event (LInfoHostEvents.h) to
    /// observer->onHostEvent. The observer belongs to the module.
    virtual void addObserver(ILoginHostObserver* observer) = 0;
    /// Stop delivering host events to `observer`: after this returns it is
    /// never called again. Called from the module's destructor.
    virtual void removeObserver(ILoginHostObserver* observer) = 0;

protected:
    ~ILoginProtoHost() = default;
};
