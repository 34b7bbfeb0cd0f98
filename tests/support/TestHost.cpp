/*
 * Plays the host for a module under test: it takes the requests and events the module hands over,
 * answers its property reads and passes host events to its observers. Records arrive as untyped
 * pointers, so their content is copied during the call, before the test's send and event hooks
 * run, and tests can read it afterwards. Events are copied by a function looked up by event id in
 * one table that all hosts of the process share. Log lines are gathered separately, through a sink
 * that is installed for the lifetime of a capture object.
 */
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>
#include <vector>

#include "fmbase/Log.h"
#include "logininfo/LInfoRecords.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ProtoA2U.h"
#include "sox/Marshallable.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

namespace {

using Copier = std::function<PostedEvent(const void*)>;

// Takes the pointer by reference so that the field itself is cleared. A null adds no entry, so
// later texts move up: with the first of two fields null, the second's text is at index 0.
void takeText(const std::string*& pointer, PostedEvent& e) {
    if (pointer) e.pointedTexts.push_back(*pointer);
    pointer = nullptr;
}

// One pointer field of a record whose pointers address parts of the decoded
// answer: what it addresses goes into the event, and it is cleared in the
// copied record.
void takePart(const std::string*& pointer, PostedEvent& e) { takeText(pointer, e); }
// Assigns rather than appends, so an event holds the numbers of one such field; a second in the
// same record would replace them.
void takePart(const std::vector<uint32_t>*& pointer, PostedEvent& e) {
    if (pointer) e.pointedNumbers = *pointer;
    pointer = nullptr;
}
void takePart(const std::map<uint32_t, uint32_t>*& pointer, PostedEvent& e) {
    if (pointer) e.pointedMap = *pointer;
    pointer = nullptr;
}
// Takes the fields that no overload above fits. Plain values need nothing, as the record's copy
// already holds them; a pointer of a new type stops the build here until it gets an overload.
template <class Member>
void takePart(Member&, PostedEvent&) {
    static_assert(!std::is_pointer_v<Member>, "the test host copies no pointer field of this type");
}

// The copy of a record of the event table, by what its pointer fields
// address (linfo::EventPointers).
template <class T, linfo::EventPointers Pointers>
PostedEvent copyOf(const void* record) {
    // The cast from void is unchecked: the record must really be a T, which rests on the copier
    // being stored under T's own id.
    PostedEvent e;
    e.id = T::kId;
    // Pointers are cleared in this copy only; the module's record stays as it was.
    T copy = *static_cast<const T*>(record);
    if constexpr (Pointers == linfo::EventPointers::kAnswer) {
        // The whole answer, of its own type; the profile also as props.
        if (copy.answer) {
            // Copies just the PropSet part of the answer; the typed copy made below keeps the
            // rest.
            e.props = static_cast<const PropSet&>(*copy.answer);
            if (const PGetAndCheckUInfoRes* sync = copy.answer->asGetAndCheck()) {
                e.answer = std::make_shared<PGetAndCheckUInfoRes>(*sync);
            } else if (const PUpdateUInfoRes* update = copy.answer->asUpdate()) {
                e.answer = std::make_shared<PUpdateUInfoRes>(*update);
            } else {
                ADD_FAILURE() << "event " << T::kId << " points at an answer of uri " << copy.answer->uri();
            }
            copy.answer = nullptr;
        }
    } else if constexpr (Pointers == linfo::EventPointers::kProps) {
        // The property set is copied; the pointer stays in the record.
        if (copy.props) e.props = *copy.props;
    } else if constexpr (Pointers == linfo::EventPointers::kParts) {
        // In record order.
        std::apply([&](auto... field) { (takePart(copy.*field.member, e), ...); }, T::fields());
    }
    // Must come after the branches, which clear pointers in the copy that is stored here.
    e.record = copy;
    return e;
}

// Built on first use. Each record of LINFO_EVENTS is entered under its own kId, the same id that
// copyOf writes into the event.
std::map<uint32_t, Copier>& copiers() {
    static std::map<uint32_t, Copier> table = [] {
        std::map<uint32_t, Copier> t;
#define TEST_HOST_COPIER(id_, record_, pointers_) t[record_::kId] = &copyOf<record_, linfo::EventPointers::pointers_>;
        LINFO_EVENTS(TEST_HOST_COPIER)
#undef TEST_HOST_COPIER
        return t;
    }();
    return table;
}

}  // namespace

// Adds a copier or replaces the one for that id, for every host in the process and until it is
// replaced again.
void registerEventCopier(uint32_t id, std::function<PostedEvent(const void*)> copier) {
    copiers()[id] = std::move(copier);
}

TestHost::TestHost() = default;

TestHost::~TestHost() {
    // A module that outlives its host would call into freed memory.
    EXPECT_TRUE(m_observers.empty()) << "an observer is still registered when the host goes";
}

// The id decides what payload addresses: a Marshallable for kSendMessage, a std::string of ready
// bytes for anything else. The payload pointer is stored as it came; body holds the content.
void TestHost::sendRequest(const void* record) {
    const auto& r = *static_cast<const LInfoSendRecord*>(record);
    SentRequest s;
    s.id = r.id;
    s.uri = r.uri;
    s.service = r.service;
    s.fixed259 = r.fixed259;
    s.fixed0 = r.fixed0;
    s.flag = r.flag;
    s.extra = r.extra;
    s.payload = r.payload;
    if (r.id == linfo::kSendMessage) {
        const auto* message = static_cast<const sox::Marshallable*>(r.payload);
        try {
            PackBuffer buffer;
            sox::Pack pack(buffer);
            message->marshal(pack);
            s.body = pack.str();
        } catch (const sox::PackError& e) {
            // A message that cannot be packed is not listed in sent and does not reach onSend;
            // only its error text is kept.
            packErrors.push_back(e.what());
            return;
        }
        s.fields = message->toValue();
    } else {
        s.body = *static_cast<const std::string*>(r.payload);
    }
    sent.push_back(s);
    if (onSend) onSend(sent.back());
}

int TestHost::postEvent(const void* record) {
    uint32_t id = 0;
    // The type is not known yet, so the id is read from the first four bytes; every record must
    // begin with it.
    std::memcpy(&id, record, sizeof(id));
    auto& table = copiers();
    auto it = table.find(id);
    if (it == table.end()) {
        // The test fails, but an event with just its id is still listed, so the count and order of
        // events hold.
        ADD_FAILURE() << "the test host cannot copy event " << id;
        PostedEvent e;
        e.id = id;
        events.push_back(std::move(e));
    } else {
        events.push_back(it->second(record));
    }
    // The hook gets the module's own record, with its pointers still set, once the copy is listed.
    if (onEvent) onEvent(record);
    return 0;
}

// Hands out the address of a member, not a copy, so it is good only while the host lives. The hook
// runs first and can still change the value about to be read.
void TestHost::getProperty(int key, const void** value) {
    propertyReads.push_back(key);
    if (onProperty) onProperty(key);
    switch (key) {
        case 102:
            *value = &uid;
            return;
        case 103:
            *value = &cookie;
            return;
        case 104:
            *value = &wanIp;
            return;
        case 106:
            *value = &value106;
            return;
        case 108:
            *value = &udb;
            return;
        case 112:
            *value = &passwd;
            return;
        case 113:
            *value = &clientVersion;
            return;
        default:
            ADD_FAILURE() << "the module asked for property " << key;
            *value = &m_unknown;
    }
}

// Duplicates are kept: an observer added twice hears each event twice, and a single removeObserver
// takes out both entries.
void TestHost::addObserver(ILoginHostObserver* observer) {
    ++addObserverCalls;
    m_observers.push_back(observer);
}

void TestHost::removeObserver(ILoginHostObserver* observer) {
    ++removeObserverCalls;
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void TestHost::deliverHostEvent(const void* record) {
    // Walks a copy because an observer may add or remove observers while it is called. One removed
    // during the round is still called, so it must still exist; one added waits for the next
    // event.
    std::vector<ILoginHostObserver*> observers = m_observers;
    for (ILoginHostObserver* o : observers) o->onHostEvent(record);
}

void TestHost::loginState(uint32_t state) {
    LInfoHostLoginState e;
    e.state = state;
    // The record lives on this stack frame, so observers must copy what they want to keep.
    deliverHostEvent(&e);
}

LogCapture::LogCapture(LogSinkLines which) {
    // The sink holds this object's address, so the capture must stay in place until its destructor
    // takes the sink out.
    SetLogSink(
        [this](const LogRecord& r) {
            m_lines.push_back({r.level, r.module, r.file, r.line, r.macro, ProtoA2U::app2net(r.text)});
        },
        which);
}

// Sets an empty sink rather than the earlier one, so the end of an inner capture also ends an
// outer one.
LogCapture::~LogCapture() { SetLogSink(LogSink()); }

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (const Line& l : m_lines) out.push_back(l.text);
    return out;
}

std::vector<std::string> LogCapture::textsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const Line& l : m_lines) {
        // Matches at position 0 only; an empty prefix returns every line.
        if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    }
    return out;
}
