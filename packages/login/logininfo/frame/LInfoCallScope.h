#pragma once

#include <exception>

#include "frame/LInfoModule.h"

// One call from the host into the module: an operation of the module
// object, a host event to the observer, a task run by the task thread. The
// module counts the calls in progress, so that
//
// - releaseModule from inside a callback (a user interface that closes on
//   an event) destroys the module only when the outermost call returns,
//   never under the code that is still running;
// - an exception that the host's sendRequest or postEvent throws lets the
//   module finish what it was doing (the answer it decoded is stored, the
//   retry task is armed as if the send had happened) and then reaches the
//   host when the outermost call returns (finish()).
class LInfoCallScope {
public:
    explicit LInfoCallScope(LInfoModule* module) noexcept : m_module(module) { m_module->enterCall(); }
    // Leaves the call; the outermost call of a released module destroys it.
    ~LInfoCallScope() { m_module->leaveCall(); }
    LInfoCallScope(const LInfoCallScope&) = delete;
    LInfoCallScope& operator=(const LInfoCallScope&) = delete;

    // At the normal end of the call: the outermost call rethrows the first
    // host exception held during it.
    void finish() {
        if (m_module->hostExceptionToRethrow()) rethrowHeld();
    }

private:
    [[noreturn]] void rethrowHeld();

    LInfoModule* m_module;
};
