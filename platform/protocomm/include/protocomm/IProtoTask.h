#pragma once

/// \file
/// IProtoTask, a unit of work a ProtoTaskThread runs.

/// A unit of work that a ProtoTaskThread runs when it is due. The task belongs
/// to whoever posts it, who keeps it alive until it has removed it.
class IProtoTask {
public:
    virtual ~IProtoTask() = default;
    /// Called on the task thread when the task is due.
    virtual void run() = 0;
    /// A repeating task stays scheduled for another period after run().
    virtual void setRepeat(bool repeat) = 0;
    /// True when the task is rescheduled one period after each run.
    virtual bool isRepeat() const = 0;
};
