#pragma once

class IProtoTask;

// The host's task thread: runs posted tasks when they fall due. Tasks are not
// owned by the thread: the poster keeps them alive until it has removed them.
// The module uses post(task, delayMs) and remove(task), from the thread that
// is calling into it, and needs its tasks run on that same thread.
//
// ProtoManualTaskThread, in this library, is a manual clock for tests and
// simulations; a real host supplies its own.
class ProtoTaskThread {
public:
    virtual ~ProtoTaskThread() = default;
    // Run `task` after `delayMs` milliseconds, and every `delayMs` after that
    // while task->isRepeat() is true. Posting a task that is already scheduled
    // reschedules it: a task is never scheduled twice.
    virtual void post(IProtoTask* task, unsigned delayMs) = 0;
    // Run `task` as soon as possible, once.
    virtual void post(IProtoTask* task) = 0;
    // Cancel `task`; harmless when it is not scheduled. Safe to call from the
    // task's own run(). Once it returns on the task thread, the task does not
    // run again and may be destroyed.
    virtual void remove(IProtoTask* task) = 0;
    // Stop running tasks; scheduled tasks stay scheduled.
    virtual void stop() = 0;
    // Drop every scheduled task.
    virtual void clear() = 0;
};
