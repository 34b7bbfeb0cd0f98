/*
 * Plays the login host for a module under test: it records requests and events in the order they
 * come, answers property reads from its own fields and passes host events to the registered
 * observers. Records are borrowed for the length of a call, so requests are marshalled and events
 * copied before the call returns. Events are copied through a table keyed by event id, shared by
 * all hosts in the process. Hooks for sends and events run once the entry is stored, so they can
 * already look at it.
 */
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fmbase/Log.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ProtoA2U.h"
#include "sox/Marshallable.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

namespace {

using Copier = std::function<PostedEvent(const void*)>;

template <class T>
void copyAs(std::map<uint32_t, Copier>& table) {
    table[T::kId] = [](const void* record) {
        PostedEvent e;
        e.id = T::kId;
        // The any holds exactly a T, so PostedEvent::as must be asked for that same type.
        e.record = *static_cast<const T*>(record);
        // Only for records that have a props member. The pointer in the copied record is left as
        // it was, so after the call tests should read e.props and not follow it.
        if constexpr (requires(const T& t) { t.props; }) {
            const T& typed = *static_cast<const T*>(record);
            if (typed.props) e.props = *typed.props;
        }
        return e;
    };
}

// Records whose pointer fields address the decoded answer: `deep` copies
// what they address into the event and clears them in the copied record.
template <class T, class Deep>
void copyPointing(std::map<uint32_t, Copier>& table, Deep deep) {
    table[T::kId] = [deep](const void* record) {
        PostedEvent e;
        e.id = T::kId;
        // The module's record is const, so the pointers are cleared in a copy. This must come
        // before the assignment to e.record, which takes its own copy.
        T copy = *static_cast<const T*>(record);
        deep(copy, e);
        e.record = copy;
        return e;
    };
}

// A null pointer leaves no gap, so positions shift: with text1 null and text2 "b", pointedTexts[0]
// is "b".
void takeText(const std::string*& pointer, PostedEvent& e) {
    if (pointer) e.pointedTexts.push_back(*pointer);
    pointer = nullptr;
}

std::map<uint32_t, Copier>& copiers() {
    // Built on first use, so a registration made during static initialization still finds the
    // table filled.
    static std::map<uint32_t, Copier> table = [] {
        std::map<uint32_t, Copier> t;
        copyPointing<LInfoEvtUInfo>(t, [](LInfoEvtUInfo& r, PostedEvent& e) {
            if (!r.answer) return;
            // Copies only the PropSet part of the answer. The whole answer is copied below by its
            // concrete type, which the base pointer alone does not give. A null answer leaves both
            // props and answer unset.
            e.props = static_cast<const PropSet&>(*r.answer);
            if (const PGetAndCheckUInfoRes* sync = r.answer->asGetAndCheck()) {
                e.answer = std::make_shared<PGetAndCheckUInfoRes>(*sync);
            } else if (const PUpdateUInfoRes* update = r.answer->asUpdate()) {
                e.answer = std::make_shared<PUpdateUInfoRes>(*update);
            } else {
                ADD_FAILURE() << "event 91000 points at an answer of uri " << r.answer->uri();
            }
            r.answer = nullptr;
        });
        copyAs<LInfoEvtApplyRes>(t);
        copyAs<LInfoEvtPreCheckApplyRes>(t);
        copyAs<LInfoEvtInviteCodeApplyRes>(t);
        copyAs<LInfoEvtApplyList>(t);
        copyAs<LInfoEvtApplyGuild>(t);
        copyAs<LInfoEvtGuildInfo>(t);
        copyAs<LInfoEvtLeaveGuild>(t);
        copyAs<LInfoEvtSettleGuild>(t);
        copyAs<LInfoEvtSessionInfo>(t);
        copyAs<LInfoEvtLeaveList>(t);
        copyAs<LInfoEvtUpdateUInfoFailed>(t);
        copyAs<LInfoEvtServerText>(t);
        copyAs<LInfoEvtServerNotice>(t);
        copyAs<LInfoEvtPipAllocateChannel>(t);
        copyAs<LInfoEvtPipAllocateChannel20>(t);
        copyAs<LInfoEvtPipRefreshChannel>(t);
        copyAs<LInfoEvtPipReleaseChannelName>(t);
        copyAs<LInfoEvtPipDestroyChannel>(t);
        copyAs<LInfoEvtPipRefreshUser>(t);
        copyAs<LInfoEvtPipDestroyUser>(t);
        copyAs<LInfoEvtRegisterFenmarUdb>(t);
        copyAs<LInfoEvtGetInfoGeneric>(t);
        copyAs<LInfoEvtSetInfoGeneric>(t);
        copyAs<LInfoEvtAuthToken>(t);
        copyAs<LInfoEvtChannelHasDatabase>(t);
        copyPointing<LInfoEvtZipComponentInfo>(t, [](LInfoEvtZipComponentInfo& r, PostedEvent& e) {
            takeText(r.text, e);
            // The optional stays unset for a null pointer, which keeps that case apart from an
            // empty list.
            if (r.values) e.pointedNumbers = *r.values;
            r.values = nullptr;
        });
        copyPointing<LInfoEvtTemplateInfo>(t, [](LInfoEvtTemplateInfo& r, PostedEvent& e) {
            takeText(r.text1, e);
            takeText(r.text2, e);
        });
        copyAs<LInfoEvtComponentDownload>(t);
        copyAs<LInfoEvtAirTicketGetSid>(t);
        copyPointing<LInfoEvtAirTicketBatchGetSid>(t, [](LInfoEvtAirTicketBatchGetSid& r, PostedEvent& e) {
            if (r.sids) e.pointedMap = *r.sids;
            r.sids = nullptr;
        });
        copyAs<LInfoEvtXjopenLinkdDown>(t);
        copyPointing<LInfoEvtQuerySafetyLevel>(t, [](LInfoEvtQuerySafetyLevel& r, PostedEvent& e) {
            takeText(r.text1, e);
            takeText(r.text2, e);
        });
        copyAs<LInfoEvtSyncRoamingData>(t);
        copyAs<LInfoEvtSetRoamingData>(t);
        copyAs<LInfoEvtSetRoamingData2>(t);
        copyPointing<LInfoEvtPushVersionInfo>(
            t, [](LInfoEvtPushVersionInfo& r, PostedEvent& e) { takeText(r.version, e); });
        copyPointing<LInfoEvtPushDataToClient>(t, [](LInfoEvtPushDataToClient& r, PostedEvent& e) {
            takeText(r.key, e);
            takeText(r.data, e);
        });
        copyAs<LInfoEvtCheckBeginner>(t);
        copyAs<LInfoEvtGetOnlineSt>(t);
        copyAs<LInfoEvtKickSomeClient>(t);
        copyAs<LInfoEvtGetCode>(t);
        copyAs<LInfoEvtOnlineStatusNotify>(t);
        return t;
    }();
    return table;
}

}  // namespace

void registerEventCopier(uint32_t id, std::function<PostedEvent(const void*)> copier) {
    // Replaces any copier already held for the id, built-in ones included, and stays in force for
    // later tests in the same process.
    copiers()[id] = std::move(copier);
}

TestHost::TestHost() = default;

TestHost::~TestHost() {
    // A module that outlives its host would call into freed memory.
    EXPECT_TRUE(m_observers.empty()) << "an observer is still registered when the host goes";
}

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
    // The id decides what payload points at: a Marshallable for kSendMessage, otherwise a
    // std::string of raw bytes.
    if (r.id == linfo::kSendMessage) {
        const auto* message = static_cast<const sox::Marshallable*>(r.payload);
        try {
            PackBuffer buffer;
            sox::Pack pack(buffer);
            message->marshal(pack);
            s.body = pack.str();
        } catch (const sox::PackError& e) {
            // A message that cannot be packed leaves only its error text: nothing is added to sent
            // and onSend is not called.
            packErrors.push_back(e.what());
            return;
        }
        s.fields = message->toValue();
    } else {
        s.body = *static_cast<const std::string*>(r.payload);
    }
    sent.push_back(s);
    // The hook gets a reference into sent. If it causes another send, the vector may grow and move
    // its entries, so it should copy what it needs first.
    if (onSend) onSend(sent.back());
}

int TestHost::postEvent(const void* record) {
    uint32_t id = 0;
    // Every record must begin with its 32-bit id, which is read before the record's type is known.
    std::memcpy(&id, record, sizeof(id));
    auto& table = copiers();
    auto it = table.find(id);
    if (it == table.end()) {
        ADD_FAILURE() << "the test host cannot copy event " << id;
        // The event is still listed, with an empty record, so the order and count of events hold;
        // as() on it throws std::bad_any_cast.
        PostedEvent e;
        e.id = id;
        events.push_back(std::move(e));
    } else {
        events.push_back(it->second(record));
    }
    if (onEvent) onEvent(record);
    return 0;
}

void TestHost::getProperty(int key, const void** value) {
    propertyReads.push_back(key);
    // Runs before the address is given, so a hook can change a property just as the module asks
    // for it.
    if (onProperty) onProperty(key);
    // The module receives the address of a field of this host, not a copy: a uint32_t for 102, 104
    // and 106, a std::string for the other known keys. It is valid only while the host lives.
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

void TestHost::addObserver(ILoginHostObserver* observer) {
    ++addObserverCalls;
    m_observers.push_back(observer);
}

void TestHost::removeObserver(ILoginHostObserver* observer) {
    ++removeObserverCalls;
    // Drops every entry for the observer, so one removal undoes repeated adds. An unknown observer
    // changes only the call count.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void TestHost::deliverHostEvent(const void* record) {
    // Works on a copy so that observers may register or leave during delivery. One removed midway
    // is still called for this event, so it must live until delivery ends; one added waits for the
    // next.
    std::vector<ILoginHostObserver*> observers = m_observers;
    for (ILoginHostObserver* o : observers) o->onHostEvent(record);
}

void TestHost::loginState(uint32_t state) {
    LInfoHostLoginState e;
    e.state = state;
    deliverHostEvent(&e);
}

LogCapture::LogCapture() {
    // The sink holds this object's address, so the destructor has to take it out again.
    SetLogSink([this](const LogRecord& r) {
        m_lines.push_back({r.level, r.module, r.file, r.line, r.macro, ProtoA2U::app2net(r.text)});
    });
}

// Installs an empty sink, not the one that was there before, so keep only one capture alive at a
// time.
LogCapture::~LogCapture() { SetLogSink(LogSink()); }

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    for (const Line& l : m_lines) out.push_back(l.text);
    return out;
}

std::vector<std::string> LogCapture::textsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const Line& l : m_lines) {
        // Searching backwards from position 0 can match only at the start of the text. An empty
        // prefix matches every line.
        if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    }
    return out;
}
