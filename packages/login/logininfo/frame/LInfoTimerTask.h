#pragma once

#include "frame/LInfoCallScope.h"
#include "protocomm/IProtoTask.h"

class LInfoModule;

// A task for the host's task thread that calls a member function of its
// owner each time it runs. The owner embeds it, fills owner and callback, and
// arms and cancels it on the task thread itself. Given the module, each run
// is a call into the module (LInfoCallScope).
template <class Owner>
class LInfoTimerTask : public IProtoTask {
public:
    using Callback = void (Owner::*)();

    LInfoTimerTask() = default;
    LInfoTimerTask(Owner* owner, Callback callback) : m_owner(owner), m_callback(callback) {}

    void set(Owner* owner, Callback callback, LInfoModule* module = nullptr) {
        m_owner = owner;
        m_callback = callback;
        m_module = module;
    }

    void run() override {
        if (!m_owner || !m_callback) return;
        if (!m_module) {
            (m_owner->*m_callback)();
            return;
        }
        LInfoCallScope call(m_module);
        (m_owner->*m_callback)();
        call.finish();
    }
    void setRepeat(bool repeat) override { m_repeat = repeat; }
    bool isRepeat() const override { return m_repeat; }

private:
    bool m_repeat = false;
    Owner* m_owner = nullptr;
    Callback m_callback = nullptr;
    LInfoModule* m_module = nullptr;
};
