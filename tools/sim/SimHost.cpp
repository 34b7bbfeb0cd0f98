#include "SimHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "records/RecordCodec.h"
#include "SessionRecord.h"
#include "TableReader.h"
#include "fmbase/Log.h"
#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "protocol/LInfoMessageCatalog.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ProtoA2U.h"
#include "sox/BorrowedPacket.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "sox/Value.h"

namespace {

// The most value tree a packet's fields are shown from: some 600,000 list
// items, far more than a transcript line folds into view.
constexpr std::size_t kMaxShownTreeBytes = std::size_t{64} << 20;
constexpr const char* kTooLargeToShow = "its fields are too many to show: their value tree would pass 64 MiB";

}  // namespace

SimHost::SimHost(Transcript& transcript, linfo::emulator::Emulator& emulator, std::string modulePath)
    : m_out(transcript), m_emulator(emulator), m_modulePath(std::move(modulePath)) {
    m_numbers[linfo::kPropUid] = emulator.uid();
    m_numbers[linfo::kPropWanIp] = 0x0100007F;
    m_numbers[linfo::kPropValue106] = 0;
    m_texts[linfo::kPropCookie] = "cookie";
    m_texts[linfo::kPropUdb] = emulator.accountName();
    m_texts[linfo::kPropPasswd] = emulator.credential();
    m_texts[linfo::kPropClientVersion] = "logininfo-sim";
    m_out.setClock([this] { return m_loop.now(); });
    m_startTime = emulator.time();
    // Only the lines of enabled levels: the others carry no text.
    SetLogSink(
        [this](const LogRecord& r) {
            if (r.text.empty()) return;
            std::string text = ProtoA2U::app2net(r.text);
            m_logLines.push_back(text);
            m_out.log(text);
        },
        LogSinkLines::EnabledOnly);
}

SimHost::~SimHost() {
    // Nothing runs on the loop thread while the module goes.
    m_loop.stopRealTime();
    // The clock function captures this host, while the transcript is only referenced and may live
    // on.
    m_out.setClock(nullptr);
    unload();
    // The session ends as a process would: no database of it outlives it.
    for (uint32_t id : m_seenDatabases) Data::dropDatabase(id);
    // Cleared last, so that lines the module logs while it is unloaded still reach m_logLines and
    // the transcript; the sink captures this host and must not stay behind.
    SetLogSink(LogSink());
}

void SimHost::load() {
    // RTLD_NOW binds the library's undefined symbols here, so a missing one fails with the text of
    // dlerror() instead of at some later call.
    m_library = dlopen(m_modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
    auto get = reinterpret_cast<GetModuleFn>(dlsym(m_library, "getModule"));
    m_release = reinterpret_cast<ReleaseModuleFn>(dlsym(m_library, "releaseModule"));
    if (!get || !m_release) {
        dlclose(m_library);
        m_library = nullptr;
        throw std::runtime_error("the module does not export getModule and releaseModule");
    }
    m_get = get;
    m_module = get(this);
}

void SimHost::release() {
    if (!m_release || !m_get) throw std::runtime_error("no module is loaded");
    if (m_watched && m_subscription) m_watched->unsubscribe(m_subscription);
    // Forgotten so that watchDatabase() below subscribes afresh. With the old pointer kept, it
    // would return early if the same database were still registered, and no notices would come.
    m_watched = nullptr;
    m_subscription = 0;
    // Both calls share one piece of loop work, so no scheduled delivery can run between the old
    // module and the new one.
    m_loop.call([this] {
        m_out.setCause("release");
        m_release();
        m_module = m_get(this);
        m_out.setCause("");
    });
    if (!m_module) throw std::runtime_error("getModule gave no module after releaseModule");
    watchDatabase();
}

// Each pointer is tested and then cleared, so calling this before load() or a second time does
// nothing.
void SimHost::unload() {
    if (m_watched && m_subscription) m_watched->unsubscribe(m_subscription);
    m_watched = nullptr;
    m_subscription = 0;
    // releaseModule is code inside the library and has to run before dlclose unmaps it.
    if (m_release) m_release();
    m_release = nullptr;
    m_get = nullptr;
    m_module = nullptr;
    if (m_library) dlclose(m_library);
    m_library = nullptr;
}

uint32_t SimHost::number(int key) const {
    auto it = m_numbers.find(key);
    return it == m_numbers.end() ? 0 : it->second;
}

std::string SimHost::text(int key) const {
    auto it = m_texts.find(key);
    return it == m_texts.end() ? std::string() : it->second;
}

void SimHost::guarded(const char* what, const std::function<void()>& call) {
    try {
        call();
    } catch (const sox::PacketError& e) {
        // The casts pick the most specific name, so the error line tells a failed unpack from a
        // failed pack.
        std::string text = std::string(what) + " threw sox::" +
                           (dynamic_cast<const sox::UnpackError*>(&e) ? "UnpackError"
                            : dynamic_cast<const sox::PackError*>(&e) ? "PackError"
                                                                      : "PacketError") +
                           ": " + e.what();
        m_errors.push_back(text);
        m_out.error(text);
    } catch (const std::exception& e) {
        std::string text = std::string(what) + " threw: " + e.what();
        m_errors.push_back(text);
        m_out.error(text);
    }
    // Reached after a caught exception as well: the cause of this call must not label later lines,
    // and a database the call brought up or dropped has to be noticed before the tables are read.
    m_out.endPacket();
    m_out.setCause("");
    watchDatabase();
    recordTables();
}

void SimHost::loginState(uint32_t state) {
    step([&] {
        m_out.setTime(m_loop.now());
        LInfoHostLoginState event;
        event.state = state;
        m_out.setCause(state == linfo::kLoginStateLoggedIn      ? "login"
                       : state == linfo::kLoginStateSessionOver ? "logout"
                                                                : "state " + std::to_string(state));
        // Iterates over a copy, because an observer may add or remove observers while it handles
        // the event, which would invalidate the iterators of m_observers. One added meanwhile gets
        // its first event in the next round.
        std::vector<ILoginHostObserver*> observers = m_observers;
        guarded("the login-state event", [&] {
            for (ILoginHostObserver* o : observers) o->onHostEvent(&event);
        });
    });
}

void SimHost::loginFacts(const LInfoHostLoginFacts& facts) {
    step([&] {
        m_out.setTime(m_loop.now());
        std::vector<ILoginHostObserver*> observers = m_observers;
        m_out.setCause("facts");
        guarded("the login-facts event", [&] {
            for (ILoginHostObserver* o : observers) o->onHostEvent(&facts);
        });
    });
}

void SimHost::request(uint32_t id, const sox::Value& fields) {
    // Built outside guarded(), so an exception over bad fields goes to the caller and is not
    // booked as an error of the module. The record stays owned here, and step() returns only after
    // onRequest() has finished with it.
    std::unique_ptr<RecordCodec::Request> record = RecordCodec::buildRequest(id, fields);
    step([&] {
        m_out.setTime(m_loop.now());
        m_out.setCause("request " + RecordCodec::requestName(id));
        guarded("onRequest", [&] { m_module->onRequest(record->record()); });
    });
}

void SimHost::deliver(uint32_t uri, uint32_t code, const std::string& body) {
    step([&] { deliverNow(uri, code, body, Transcript::Origin()); });
}

void SimHost::deliverNow(uint32_t uri, uint32_t code, const std::string& body, const Transcript::Origin& origin) {
    if (origin.kind == Transcript::Origin::Kind::Answer) m_unanswered.erase(origin.requestUri);
    m_out.setTime(m_loop.now());
    const auto* entry = LInfoMessageCatalog::instance().response(uri);
    if (entry) {
        // Shown as the module will read it; a body it cannot read is shown
        // as bytes only.
        auto message = entry->make();
        try {
            sox::unpackFromString(*message, body);
            sox::Value v;
            {
                // A compressed section may inflate to millions of list
                // items: a tree past the budget is shown as bytes only.
                sox::ValueBudget tree(kMaxShownTreeBytes);
                v = message->toValue();
            }
            m_out.packet(uri, code, entry->name, &v, body, origin);
        } catch (const sox::PacketError&) {
            m_out.packet(uri, code, entry->name, nullptr, body, origin);
        } catch (const sox::ValueTooLarge&) {
            m_out.packet(uri, code, entry->name, nullptr, body, origin, kTooLargeToShow);
        }
    } else {
        m_out.packet(uri, code, "", nullptr, body, origin);
    }
    // The packet borrows the body, which outlives the call.
    sox::BorrowedPacket packet(uri, code, body);
    // An answer the emulator scheduled may fall due after the module is gone.
    if (!m_module) return;
    guarded("onResponse", [&] { m_module->onResponse(&packet); });
}

void SimHost::push(const std::string& name, const std::map<std::string, std::string>& args) {
    // Built on the loop, which owns the emulator's state (in real time the
    // loop thread changes it as it answers requests).
    step([&] {
        linfo::emulator::Packet p = m_emulator.push(name, args);
        Transcript::Origin origin;
        origin.kind = Transcript::Origin::Kind::Push;
        origin.push = name;
        m_loop.later(p.delayMs, [this, p, origin] { deliverNow(p.uri, p.code, p.body, origin); });
    });
}

void SimHost::advance(uint64_t ms) {
    // In real time the clock follows the wall clock and is not stepped by hand.
    if (m_loop.realTime()) return;
    m_loop.advance(ms);
    // Deliveries during the advance set their own times; this moves the transcript to the end of
    // the span even if nothing fell due.
    m_out.setTime(m_loop.now());
}

// Looked up afresh by the current uid property, so after setNumber() changes the uid, the next
// watchDatabase() moves to the other account's database.
comptr<Data::IDatabase> SimHost::database() const { return Data::queryDatabase(number(linfo::kPropUid)); }

// Follows the account's database as a user interface would: whenever it
// appears, subscribe to its notices.
void SimHost::watchDatabase() {
    comptr<Data::IDatabase> db = database();
    // Also returns when there was no database and still is none.
    if (db.get() == m_watched.get()) return;
    if (m_watched && m_subscription) m_watched->unsubscribe(m_subscription);
    m_watched = db;
    m_subscription = 0;
    if (!db) return;
    m_seenDatabases.insert(db->id());
    m_subscription = db->subscribe([this](const Data::ChangeNotice& n) {
        std::string name = ProtoA2U::app2net(name_of_id(n.container));
        switch (n.kind) {
            case Data::ChangeNotice::Kind::TableScope:
                m_out.tableChange(name, std::to_string(n.added) + " added, " + std::to_string(n.changed) +
                                            " changed, " + std::to_string(n.removed) + " removed");
                break;
            case Data::ChangeNotice::Kind::FieldSetBatch:
                m_out.tableChange(name, std::to_string(n.changed) + " columns written");
                break;
            case Data::ChangeNotice::Kind::ContainerCreated:
                m_out.tableChange(name, "created");
                break;
            case Data::ChangeNotice::Kind::ContainerRemoved:
                m_out.tableChange(name, "removed");
                if (SessionRecord* record = m_out.record()) record->removed(name, m_loop.now());
                // Drops a change noticed earlier in the same call: a table changed and then
                // removed keeps the rows from the last recordTables(). The return below skips the
                // insert for the same reason.
                m_dirtyTables.erase(name);
                return;
        }
        // Only the name is noted; the read waits for recordTables(), so many notices for one table
        // during a call cost one read.
        m_dirtyTables.insert(name);
    });
}

void SimHost::recordTables() {
    SessionRecord* record = m_out.record();
    if (!record || m_dirtyTables.empty()) return;
    comptr<Data::IDatabase> db = database();
    for (const std::string& name : m_dirtyTables) {
        // With no database the names are cleared unread, and the record keeps the rows it had.
        if (!db) break;
        if (std::optional<SessionTable> table = TableReader::read(*db, name)) record->table(std::move(*table));
    }
    m_dirtyTables.clear();
}

void SimHost::sendRequest(const void* record) {
    const auto& r = *static_cast<const LInfoSendRecord*>(record);
    SimSent s;
    s.uri = r.uri;
    s.service = r.service;
    const auto* entry = LInfoMessageCatalog::instance().request(r.uri);
    std::string name = entry ? entry->name : "";
    if (r.id == linfo::kSendMessage) {
        const auto* message = static_cast<const sox::Marshallable*>(r.payload);
        try {
            s.body = sox::packToString(*message);
        } catch (const sox::PackError& e) {
            std::string text = "request " + std::to_string(r.uri) + " cannot be sent: sox::PackError: " + e.what();
            m_errors.push_back(text);
            m_out.error(text);
            return;
        }
        s.fields = message->toValue();
    } else {
        s.raw = true;
        s.body = *static_cast<const std::string*>(r.payload);
        if (entry) {
            // Packed bytes of a known message: show its fields too.
            auto message = entry->make();
            try {
                sox::unpackFromString(*message, s.body);
                s.fields = message->toValue();
                s.raw = false;
            } catch (const sox::PacketError&) {
            }
        }
    }
    const uint32_t number = ++m_requestCount;
    auto lost = m_unanswered.find(s.uri);
    m_out.request(number, lost == m_unanswered.end() ? 0 : lost->second, s.uri, s.service, name, s.fields, s.body,
                  s.raw);
    m_sent.push_back(s);
    if (!m_emulatorOn) {
        m_out.note("the emulator is off: request " + std::to_string(s.uri) + " gets no answer");
        m_unanswered[s.uri] = number;
        return;
    }
    // The services stamp what they record with the simulated time.
    m_emulator.setTime(m_startTime + static_cast<uint32_t>(m_loop.now() / 1000));
    std::vector<linfo::emulator::Packet> answers = m_emulator.onRequest(s.uri, s.service, s.body);
    const std::vector<std::string> diagnostics = m_emulator.takeDiagnostics();
    for (const std::string& why : diagnostics) m_out.note("the emulator does not answer: " + why);
    const linfo::emulator::Handling& handling = m_emulator.lastHandling();
    if (handling.dropped) m_out.dropped(number, s.uri, handling.dropsLeft);
    if (handling.dropped || !diagnostics.empty())
        m_unanswered[s.uri] = number;
    else
        m_unanswered.erase(s.uri);
    for (linfo::emulator::Packet& p : answers) {
        Transcript::Origin origin;
        origin.kind = Transcript::Origin::Kind::Answer;
        origin.request = number;
        origin.requestUri = s.uri;
        origin.sentAt = m_loop.now();
        origin.faultDelayMs = p.faultDelayMs;
        origin.codeBefore = p.codeBefore;
        // Answers arrive after the current call into the module returns.
        m_loop.later(p.delayMs, [this, p, origin] { deliverNow(p.uri, p.code, p.body, origin); });
    }
}

int SimHost::postEvent(const void* record) {
    uint32_t id = 0;
    std::memcpy(&id, record, sizeof id);
    SimEvent e;
    e.id = id;
    try {
        // The record may carry what such a packet held: an event past the
        // budget is posted with no fields (an expectation of its fields fails).
        sox::ValueBudget tree(kMaxShownTreeBytes);
        e.fields = RecordCodec::eventValue(record);
        m_out.event(id, RecordCodec::eventName(id), e.fields);
    } catch (const sox::ValueTooLarge&) {
        e.fields = sox::Value::record();
        m_out.eventUnshown(id, RecordCodec::eventName(id), kTooLargeToShow);
    }
    m_events.push_back(std::move(e));
    return 0;
}

// Hands out addresses inside the host. Map nodes do not move when other keys are added, so a
// pointer stays valid, and a later setNumber() or setText() on that key changes the value behind
// it. A key set in both maps is answered as a number.
void SimHost::getProperty(int key, const void** value) {
    if (auto it = m_numbers.find(key); it != m_numbers.end()) {
        *value = &it->second;
    } else if (auto jt = m_texts.find(key); jt != m_texts.end()) {
        *value = &jt->second;
    } else {
        // The caller casts by key, so an unset text property must still point to a std::string and
        // any other to a uint32_t. A new text key belongs in this list, or it would yield the
        // wrong type while unset.
        bool text = key == 103 || key == 108 || key == 112 || key == 113;
        *value = text ? static_cast<const void*>(&m_empty) : &m_zero;
    }
}

void SimHost::addObserver(ILoginHostObserver* observer) { m_observers.push_back(observer); }

void SimHost::removeObserver(ILoginHostObserver* observer) {
    // Takes out every entry for the pointer, so an observer added twice is gone after one call,
    // and an unknown one changes nothing.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}
