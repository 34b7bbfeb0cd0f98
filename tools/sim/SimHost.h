#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "logininfo/emulator.h"
#include "SimLoop.h"
#include "Transcript.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IDatabase.h"
#include "logininfo/ILoginProtoMod.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/LInfoHostEvents.h"
#include "protocomm/ILoginProtoHost.h"
#include "sox/Value.h"

// What the host saw the module send.
struct SimSent {
    uint32_t uri = 0;
    std::string service;
    std::string body;
    sox::Value fields;  // decoded with the message the module sends under uri
    bool raw = false;   // sent as packed bytes (90102)
};

// What the module posted.
struct SimEvent {
    uint32_t id = 0;
    sox::Value fields;
};

// The reference host: loads liblogininfo.so with dlopen, answers the
// session properties, carries every request to the back-end emulator and
// every answer back, runs the module's tasks on its event loop, reads the
// account database as a user interface does and writes all of it to a
// transcript.
class SimHost : public ILoginProtoHost {
public:
    SimHost(Transcript& transcript, linfo::emulator::Emulator& emulator, std::string modulePath);
    virtual ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // dlopen and getModule; throws std::runtime_error with the reason.
    void load();
    // releaseModule and dlclose.
    void unload();
    // releaseModule, then a fresh module from getModule of the same library.
    void release();
    protocol::ILoginProtoMod* module() const { return m_module; }

    // ---- session properties ----
    void setNumber(int key, uint32_t value) { m_numbers[key] = value; }
    void setText(int key, std::string value) { m_texts[key] = std::move(value); }
    uint32_t number(int key) const;
    std::string text(int key) const;

    // ---- steps; each runs on the event loop and then runs what is due ----
    void loginState(uint32_t state);
    void loginFacts(const LInfoHostLoginFacts& facts);
    void request(uint32_t id, const sox::Value& fields);
    void deliver(uint32_t uri, uint32_t code, const std::string& body);
    void push(const std::string& name, const std::map<std::string, std::string>& args);
    void advance(uint64_t ms);
    SimLoop& loop() { return m_loop; }
    // With the emulator off, requests still go out (and are seen) but get no
    // answer; pushes still work.
    void setEmulatorOn(bool on) { m_emulatorOn = on; }
    bool emulatorOn() const { return m_emulatorOn; }

    // ---- what came out, for expectations ----
    std::deque<SimSent>& sent() { return m_sent; }
    std::deque<SimEvent>& events() { return m_events; }
    std::deque<std::string>& logLines() { return m_logLines; }
    std::vector<std::string>& errors() { return m_errors; }

    // The rows of a table as the user interface reads them; empty when the
    // database or the table does not exist.
    comptr<Data::IDatabase> database() const;
    // With a record (--html): the tables whose notices came since the last
    // call, as they stand now, into the transcript's record.
    void recordTables();

    // ---- ILoginProtoHost ----
    void sendRequest(const void* record) override;
    int postEvent(const void* record) override;
    void getProperty(int key, const void** value) override;
    ProtoTaskThread* getTaskThread() override { return &m_loop; }
    void addObserver(ILoginHostObserver* observer) override;
    void removeObserver(ILoginHostObserver* observer) override;

private:
    // Runs a call into the module at the host boundary: an exception that
    // leaves the module becomes a transcript line and the host goes on.
    void guarded(const char* what, const std::function<void()>& call);
    void step(const std::function<void()>& work) { m_loop.call(work); }
    void deliverNow(uint32_t uri, uint32_t code, const std::string& body, const Transcript::Origin& origin);
    void watchDatabase();

    Transcript& m_out;
    linfo::emulator::Emulator& m_emulator;
    std::string m_modulePath;
    void* m_library = nullptr;
    protocol::ILoginProtoMod* m_module = nullptr;
    void (*m_release)() = nullptr;
    GetModuleFn m_get = nullptr;
    bool m_emulatorOn = true;
    SimLoop m_loop;
    std::vector<ILoginHostObserver*> m_observers;
    std::map<int, uint32_t> m_numbers;
    std::map<int, std::string> m_texts;
    uint32_t m_zero = 0;
    uint32_t m_startTime = 0;
    std::string m_empty;

    std::deque<SimSent> m_sent;
    std::deque<SimEvent> m_events;
    std::deque<std::string> m_logLines;
    std::vector<std::string> m_errors;

    // Requests are numbered in the order they go out; a request that got no
    // answer (dropped by a fault, the emulator off or not answering) is
    // remembered by URI, so that the next one of its URI says so.
    uint32_t m_requestCount = 0;
    std::map<uint32_t, uint32_t> m_unanswered;  // URI -> the number of its last request without an answer
    std::set<std::string> m_dirtyTables;        // notices since the last recordTables()

    // The ids of the account databases seen in this session: the process
    // keeps them registered after the module is gone, and the next session
    // must not find them.
    std::set<uint32_t> m_seenDatabases;
    comptr<Data::IDatabase> m_watched;
    Data::SubscriptionId m_subscription = 0;
};
