#pragma once

// A unit of work that a ProtoTaskThread runs when it is due.
class IProtoTask {
public:
    virtual ~IProtoTask() = default;
    // Called on the task thread when the task is due.
    virtual void run() = 0;
    // A repeating task stays scheduled for another period after run().
    virtual void setRepeat(bool repeat) = 0;
    virtual bool isRepeat() const = 0;
};
