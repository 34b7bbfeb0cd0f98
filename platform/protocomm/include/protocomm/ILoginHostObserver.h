#pragma once

// Receives host events: records that begin with a uint32 event id.
class ILoginHostObserver {
public:
    virtual void onHostEvent(const void* record) = 0;

protected:
    ~ILoginHostObserver() = default;
};
