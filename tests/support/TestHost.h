#pragma once

// Hex of bytes in the tests: HexText::encode and HexText::decode, the
// simulator's own, so that what a test writes the transcript prints.
#include "emulator/HexText.h"

// A host for tests: answers the seven session properties from a table,
// records every send record (marshalling the message during the call, as a
// real host must), copies every posted event, keeps the registered
// observers, and runs a task thread on a manual clock.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fmbase/Log.h"
#include "logininfo/LInfoUInfoAnswers.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoManualTaskThread.h"
#include "sox/PropSet.h"
#include "sox/Value.h"

class ILoginHostObserver;

struct SentRequest {
    uint32_t id = 0;  // 90101 or 90102
    uint32_t uri = 0;
    std::string service;
    std::string body;  // the marshalled message, or the raw bytes
    uint32_t fixed259 = 0;
    uint32_t fixed0 = 0;
    uint8_t flag = 0;
    std::string extra;
    const void* payload = nullptr;  // valid only during the call
    sox::Value fields;              // the message's fields (90101 only)
};

struct PostedEvent {
    uint32_t id = 0;
    std::any record;               // a copy of the record's struct
    std::optional<PropSet> props;  // a copy of what a props pointer addressed (91009), or of 91000's profile
    // 91000: a copy of the whole answer the pointer addressed, of its own
    // type (asGetAndCheck / asUpdate tell which); the pointer in `record` is
    // cleared.
    std::shared_ptr<const PUInfoRes> answer;
    // For the other records with pointer fields: copies of what the pointers
    // addressed during the call, in record order (a null pointer adds
    // nothing); the pointers in `record` are cleared.
    std::vector<std::string> pointedTexts;
    std::optional<std::vector<uint32_t>> pointedNumbers;
    std::optional<std::map<uint32_t, uint32_t>> pointedMap;

    template <class T>
    const T& as() const {
        return std::any_cast<const T&>(record);
    }
};

class TestHost : public ILoginProtoHost {
public:
    TestHost();
    virtual ~TestHost();

    // ---- ILoginProtoHost ----
    void sendRequest(const void* record) override;
    int postEvent(const void* record) override;
    void getProperty(int key, const void** value) override;
    ProtoTaskThread* getTaskThread() override { return &m_thread; }
    void addObserver(ILoginHostObserver* observer) override;
    void removeObserver(ILoginHostObserver* observer) override;

    // ---- session properties ----
    uint32_t uid = 1001;
    uint32_t wanIp = 0;
    uint32_t value106 = 0;
    std::string cookie;
    std::string udb;
    std::string passwd;
    std::string clientVersion;
    // Keys asked for, in order.
    std::vector<int> propertyReads;

    // ---- what the module did ----
    std::vector<SentRequest> sent;
    std::vector<PostedEvent> events;
    // what() of every sox::PackError thrown while marshalling a 90101 record;
    // such a request is not recorded as sent.
    std::vector<std::string> packErrors;
    const std::vector<ILoginHostObserver*>& observers() const { return m_observers; }
    int addObserverCalls = 0;
    int removeObserverCalls = 0;
    // Called at the end of sendRequest and postEvent, while the record lives.
    std::function<void(const SentRequest&)> onSend;
    std::function<void(const void* record)> onEvent;
    // Called at the start of getProperty, before the value is given.
    std::function<void(int key)> onProperty;

    // ---- driving the module ----
    // Delivers a host event to every registered observer.
    void deliverHostEvent(const void* record);
    void loginState(uint32_t state);
    ProtoManualTaskThread& thread() { return m_thread; }
    void advance(uint64_t ms) { m_thread.advance(ms); }

    void clearRecords() {
        sent.clear();
        events.clear();
        packErrors.clear();
    }

private:
    ProtoManualTaskThread m_thread;
    std::vector<ILoginHostObserver*> m_observers;
    uint32_t m_unknown = 0;
};

// Registers how the test host copies the record of one event id.
void registerEventCopier(uint32_t id, std::function<PostedEvent(const void*)> copier);

// Captures the log lines while alive: every line, those of disabled levels
// too (with their empty texts), unless told to take enabled lines only.
class LogCapture {
public:
    struct Line {
        int level;
        std::string module;
        std::string file;
        int line;
        std::string macro;
        std::string text;  // UTF-8
    };
    explicit LogCapture(LogSinkLines which = LogSinkLines::Every);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return m_lines; }
    // Only the texts, in order.
    std::vector<std::string> texts() const;
    // Texts that begin with `prefix`.
    std::vector<std::string> textsStartingWith(const std::string& prefix) const;
    void clear() { m_lines.clear(); }

private:
    std::vector<Line> m_lines;
};
