#pragma once

class IProtoTask;

/// \file
/// ProtoTaskThread, the task thread on which the module's timers run.

/// The host's task thread: runs posted tasks when they fall due. Tasks are not
/// owned by the thread: the poster keeps them alive until it has removed them.
/// The module uses post(task, delayMs) and remove(task), from the thread that
/// is calling into it, and needs its tasks run on that same thread.
///
/// Implementations in this library: ProtoThreadTaskThread runs tasks on a
/// thread of its own and runs the host's calls into the module on that same
/// thread (call, dispatch); ProtoLoopTaskThread is pumped by the host's own
/// event loop (runDue: run what is due, tell when the next task is due);
/// ProtoManualTaskThread is a manual clock for tests and simulations.
class ProtoTaskThread {
public:
    virtual ~ProtoTaskThread() = default;
    /// Run `task` after `delayMs` milliseconds, and every `delayMs` after that
    /// while task->isRepeat() is true. Posting a task that is already scheduled
    /// reschedules it: a task is never scheduled twice.
    virtual void post(IProtoTask* task, unsigned delayMs) = 0;
    /// Run `task` as soon as possible, once.
    virtual void post(IProtoTask* task) = 0;
    /// Cancel `task`; harmless when it is not scheduled. Safe to call from the
    /// task's own run(). Once it returns on the task thread, the task does not
    /// run again and may be destroyed.
    virtual void remove(IProtoTask* task) = 0;
    /// Stop running tasks; scheduled tasks stay scheduled.
    virtual void stop() = 0;
    /// Drop every scheduled task.
    virtual void clear() = 0;
};
