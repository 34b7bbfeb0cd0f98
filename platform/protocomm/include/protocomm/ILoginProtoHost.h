#pragma once

class ILoginHostObserver;
class ProtoTaskThread;

// The services a protocol host offers to a login module. Every record passed
// through this interface begins with a uint32 id that names its layout; the
// record lives on the caller's stack for the duration of the call.
class ILoginProtoHost {
public:
    // Marshal and send an outgoing request record (90101 or 90102).
    virtual void sendRequest(const void* record) = 0;
    // Deliver an event record to whoever listens for its id.
    virtual int postEvent(const void* record) = 0;
    // Point *value at the current value of session property `key`: a uint32
    // for keys 102, 104 and 106, a std::string for 103, 108, 112 and 113.
    virtual void getProperty(int key, const void** value) = 0;
    // The task thread on which timers run; the same one every time.
    virtual ProtoTaskThread* getTaskThread() = 0;
    virtual void addObserver(ILoginHostObserver* observer) = 0;
    // After this returns the observer is never called again.
    virtual void removeObserver(ILoginHostObserver* observer) = 0;

protected:
    ~ILoginProtoHost() = default;
};
