#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JsonBackend.h"
#include "JsonOutbox.h"
#include "JsonSession.h"
#include "JsonTypes.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IDatabase.h"
#include "logininfo/ILoginProtoMod.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/IProtoTask.h"
#include "protocomm/ProtoManualTaskThread.h"
#include "protocomm/ProtoThreadTaskThread.h"

namespace linfojson {

// The host inside the client: loads liblogininfo.so with dlopen, answers
// the session properties, hands the module's requests to the back end and
// turns what the module posts, and every change notice of the account
// database, into objects for the outbox. Every call into the module runs on
// its task thread, one at a time; the "@extra" of the request being handled
// there goes with everything that comes out meanwhile, and with the answers
// that the back end delivers for the requests sent meanwhile.
//
// The module's timers and the back end's delayed answers run on the wall
// clock, or, with a simulated clock, on a manual clock that only advance()
// moves; its tasks then run on the task thread inside that call. With a
// simulated clock an answer due at once (no delay) is delivered as soon as
// the step or timer that caused it has returned, before the next step: a
// request handed over after another sees what the answers to the first
// changed. On the wall clock it waits behind the steps already handed over,
// as a server's answer would.
class JsonHost : public ILoginProtoHost {
public:
    // What a step gives back: the reply object, or null for "ok".
    using Step = std::function<Json()>;

    JsonHost(JsonOutbox& outbox, JsonSession& session, bool simulatedClock = false);
    virtual ~JsonHost();
    JsonHost(const JsonHost&) = delete;
    JsonHost& operator=(const JsonHost&) = delete;

    // dlopen and getModule, on the task thread; throws JsonError.
    void load(const std::string& modulePath);
    // releaseModule, the delayed calls removed, the database let go,
    // dlclose; on the task thread. From then on the host is closed: a step
    // or delayed call still queued is dropped unrun, and nothing subscribes
    // to the database again, so that nothing that outlives the host (the
    // account database, the process's registry of them) keeps its `this`.
    void unload();
    void setBackend(JsonBackend* backend) { m_backend = backend; }

    // Runs `step` on the task thread, after the steps handed over before it;
    // its reply (or an "error" with the exception's message) goes to the
    // outbox with `extra`. Any thread.
    void post(Json extra, Step step);
    // Runs `fn` on the task thread after `delayMs` with `extra` as the cause;
    // an exception becomes an "error" object. Only on the task thread. With
    // a simulated clock and no delay, `fn` runs once the step or timer under
    // way has returned, before anything else.
    void later(uint64_t delayMs, Json extra, std::function<void()> fn);
    // The "@extra" of what the task thread is handling now.
    const Json& extra() const { return m_extra; }
    ProtoThreadTaskThread& tasks() { return m_tasks; }

    bool simulatedClock() const { return m_manual != nullptr; }
    // Milliseconds since the client started, on its clock. Task thread.
    uint64_t now() const;
    // Simulated clock only: moves it by `ms`, running what falls due on the
    // way. Task thread.
    void advance(uint64_t ms);

    // ---- calls into the module, on the task thread ----
    void hostEvent(const void* event);
    void request(const void* record);
    void deliver(uint32_t uri, uint32_t code, const std::string& body);
    JsonSession& session() { return m_session; }

    // ---- ILoginProtoHost ----
    void sendRequest(const void* record) override;
    int postEvent(const void* record) override;
    void getProperty(int key, const void** value) override;
    ProtoTaskThread* getTaskThread() override { return clock(); }
    void addObserver(ILoginHostObserver* observer) override;
    void removeObserver(ILoginHostObserver* observer) override;

private:
    class DelayedCall;
    // A call due at once on the simulated clock, and its cause.
    struct DueCall {
        Json extra;
        std::function<void()> fn;
    };
    void runStep(const Json& extra, const Step& step, bool reply);
    // Runs the calls due at once, those they add too, oldest first.
    void runDue();
    // Where timed tasks go: the manual clock when simulated, else the task thread.
    ProtoTaskThread* clock();
    void watchDatabase();
    void unwatch();

    JsonOutbox& m_outbox;
    JsonSession& m_session;
    JsonBackend* m_backend = nullptr;
    void* m_library = nullptr;
    protocol::ILoginProtoMod* m_module = nullptr;
    void (*m_release)() = nullptr;
    std::vector<ILoginHostObserver*> m_observers;
    std::vector<std::unique_ptr<DelayedCall>> m_delayed;
    std::deque<DueCall> m_due;  // simulated clock: task thread only
    bool m_runningDue = false;  // runDue() is under way
    Json m_extra;
    bool m_closed = false;  // unload() ran: task thread only
    uint32_t m_zero = 0;
    std::string m_empty;
    comptr<Data::IDatabase> m_watched;
    Data::SubscriptionId m_subscription = 0;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::unique_ptr<ProtoManualTaskThread> m_manual;  // the simulated clock, or null
    // Last: the thread starts once everything it may touch exists, and is
    // joined before any of it goes.
    ProtoThreadTaskThread m_tasks;
};

}  // namespace linfojson
