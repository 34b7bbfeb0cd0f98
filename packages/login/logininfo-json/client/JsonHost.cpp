#include "JsonHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "JsonError.h"
#include "JsonTables.h"
#include "JsonValueCodec.h"
#include "protocol/LInfoWipe.h"
#include "records/RecordCodec.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginHostObserver.h"
#include "sox/BorrowedPacket.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "sox/Value.h"

namespace linfojson {

// A call the back end wants made later (a delayed answer): a task of the
// task thread that runs once.
class JsonHost::DelayedCall final : public IProtoTask {
public:
    DelayedCall(JsonHost& host, Json extra, std::function<void()> fn)
        : m_host(host), m_extra(std::move(extra)), m_fn(std::move(fn)) {}
    void run() override {
        // Done once the call has returned, whatever way: a delayed answer
        // whose handler makes another delayed call must not find this one
        // done (and dropped) while it still runs.
        struct MarkDone {
            bool& done;
            ~MarkDone() { done = true; }
        } markDone{m_done};
        // The last argument suppresses the "ok" reply: nobody asked for this call by itself, so
        // only an exception yields an object for it.
        m_host.runStep(
            m_extra,
            [this] {
                m_fn();
                return Json();
            },
            false);
    }
    // Ignored, as the call holds one piece of work and is finished after one run.
    void setRepeat(bool) override {}
    bool isRepeat() const override { return false; }
    bool done() const { return m_done; }

private:
    JsonHost& m_host;
    Json m_extra;
    std::function<void()> m_fn;
    // Read by later(), which destroys finished calls; the task never destroys itself.
    bool m_done = false;
};

namespace {

// The most value tree an event's fields are given from: some 600,000
// entries of a list.
constexpr std::size_t kMaxEventTreeBytes = std::size_t{64} << 20;

// The modules loaded by a client of this process, by dlopen handle. The
// module keeps one instance a process, bound to the host that first asked
// for it: a second client on the same library would get the first's module
// (and lose it when the first goes), so it is refused.
std::mutex g_loadedMutex;
std::set<void*> g_loaded;

void forget(void* library) {
    std::lock_guard<std::mutex> lock(g_loadedMutex);
    g_loaded.erase(library);
}

// The two narrower classes are tested first, so sox::PacketError is named only for what neither of
// them matched. An UnpackError with the text "short" out of onResponse reads "onResponse threw
// sox::UnpackError: short"; other exceptions are given without a class name.
std::string describe(const char* what, const std::exception& e) {
    const char* kind = dynamic_cast<const sox::UnpackError*>(&e)   ? "sox::UnpackError"
                       : dynamic_cast<const sox::PackError*>(&e)   ? "sox::PackError"
                       : dynamic_cast<const sox::PacketError*>(&e) ? "sox::PacketError"
                                                                   : nullptr;
    return std::string(what) + " threw " + (kind ? std::string(kind) + ": " : std::string()) + e.what();
}

Json errorObject(const std::string& message) {
    Json e = Json::object();
    e["@type"] = "error";
    e["message"] = JsonString(message.data(), message.size());
    return e;
}

}  // namespace

// Whether m_manual is set decides the clock for the host's whole life: clock(), now() and
// advance() all test it.
JsonHost::JsonHost(JsonOutbox& outbox, JsonSession& session, bool simulatedClock)
    : m_outbox(outbox),
      m_session(session),
      m_manual(simulatedClock ? std::make_unique<ProtoManualTaskThread>() : nullptr) {}

ProtoTaskThread* JsonHost::clock() {
    if (m_manual) return m_manual.get();
    return &m_tasks;
}

uint64_t JsonHost::now() const {
    if (m_manual) return m_manual->now();
    // The steady clock is not moved by changes of the system time, so the value never runs
    // backwards.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started).count());
}

void JsonHost::advance(uint64_t ms) {
    if (!m_manual) throw JsonError("advance: the clock is the wall clock (\"clock\": \"simulated\" moves by advance)");
    m_manual->advance(ms);
}

JsonHost::~JsonHost() {
    // The owner has unloaded on the task thread already; this is the last
    // resort for a client whose load failed half way (or whose owner did
    // not), and it runs before the task thread ends, so that the steps
    // still queued behind it find the host closed.
    m_tasks.call([this] {
        if (!m_closed) unload();
    });
}

void JsonHost::load(const std::string& modulePath) {
    m_library = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) throw JsonError(std::string("cannot load the module: ") + dlerror());
    {
        std::lock_guard<std::mutex> lock(g_loadedMutex);
        if (!g_loaded.insert(m_library).second) {
            dlclose(m_library);
            m_library = nullptr;
            throw JsonError(
                "the module is in use by another client of this process (it runs one instance a process): destroy "
                "that one first");
        }
    }
    auto get = reinterpret_cast<GetModuleFn>(dlsym(m_library, "getModule"));
    m_release = reinterpret_cast<ReleaseModuleFn>(dlsym(m_library, "releaseModule"));
    if (!get || !m_release) {
        forget(m_library);
        dlclose(m_library);
        m_library = nullptr;
        m_release = nullptr;
        throw JsonError("the module does not export getModule and releaseModule");
    }
    m_module = get(this);
    if (!m_module) throw JsonError("getModule returned no module");
}

void JsonHost::unload() {
    m_closed = true;
    unwatch();
    for (auto& call : m_delayed) clock()->remove(call.get());
    m_delayed.clear();
    m_due.clear();
    if (m_release) m_release();
    m_release = nullptr;
    m_module = nullptr;
    m_observers.clear();
    if (m_library) {
        forget(m_library);
        dlclose(m_library);
    }
    m_library = nullptr;
}

void JsonHost::post(Json extra, Step step) {
    // Shared, so that copies of the dispatched task refer to one Step instead of copying what it
    // captured.
    auto shared = std::make_shared<Step>(std::move(step));
    m_tasks.dispatch([this, extra = std::move(extra), shared] { runStep(extra, *shared, true); });
}

void JsonHost::later(uint64_t delayMs, Json extra, std::function<void()> fn) {
    if (delayMs == 0 && m_manual) {
        // Due now on a clock that nothing else moves: delivered before the
        // next step, once the one under way has returned (runStep).
        m_due.push_back(DueCall{std::move(extra), std::move(fn)});
        return;
    }
    if (delayMs == 0) {
        m_tasks.dispatch([this, extra = std::move(extra), fn = std::move(fn)] {
            runStep(
                extra,
                [&fn] {
                    fn();
                    return Json();
                },
                false);
        });
        return;
    }
    std::erase_if(m_delayed, [](const std::unique_ptr<DelayedCall>& c) { return c->done(); });
    m_delayed.push_back(std::make_unique<DelayedCall>(*this, std::move(extra), std::move(fn)));
    clock()->post(m_delayed.back().get(), static_cast<unsigned>(std::min<uint64_t>(delayMs, 0xFFFFFFFFu)));
}

void JsonHost::runStep(const Json& extra, const Step& step, bool reply) {
    // After unload: the client is going, nobody receives any more, and a
    // step (a delayed answer queued before unload) would only reach for the
    // module that is gone and subscribe to the database again.
    if (m_closed) return;
    Json saved = std::move(m_extra);
    m_extra = extra;
    Json out;
    try {
        out = step();
        if (out.is_null() && reply) {
            out = Json::object();
            out["@type"] = "ok";
        }
    } catch (const JsonError& e) {
        out = errorObject(e.what());
    } catch (const std::exception& e) {
        out = errorObject(describe("the step", e));
    }
    if (!out.is_null()) m_outbox.put(std::move(out), m_extra);
    watchDatabase();
    m_extra = std::move(saved);
    runDue();
}

void JsonHost::runDue() {
    // Once: a call run here that adds more leaves them to this loop, so
    // that a chain of answers costs no stack.
    if (m_runningDue) return;
    m_runningDue = true;
    struct Reset {
        bool& running;
        ~Reset() { running = false; }
    } reset{m_runningDue};
    while (!m_due.empty() && !m_closed) {
        DueCall call = std::move(m_due.front());
        m_due.pop_front();
        runStep(
            call.extra,
            [&call] {
                call.fn();
                return Json();
            },
            false);
    }
}

void JsonHost::hostEvent(const void* event) {
    if (!m_module) throw JsonError("the module is not loaded");
    // A copy, because an observer may add or remove observers while it is being called, which
    // would upset a loop over the member.
    std::vector<ILoginHostObserver*> observers = m_observers;
    try {
        // An exception ends the round: observers further down the list do not get this event.
        for (ILoginHostObserver* o : observers) o->onHostEvent(event);
    } catch (const std::exception& e) {
        throw JsonError(describe("onHostEvent", e));
    }
}

void JsonHost::request(const void* record) {
    if (!m_module) throw JsonError("the module is not loaded");
    try {
        m_module->onRequest(record);
    } catch (const std::exception& e) {
        throw JsonError(describe("onRequest", e));
    }
}

void JsonHost::deliver(uint32_t uri, uint32_t code, const std::string& body) {
    if (!m_module) throw JsonError("the module is not loaded");
    // The packet borrows the body, which outlives the call.
    sox::BorrowedPacket packet(uri, code, body);
    try {
        m_module->onResponse(&packet);
    } catch (const std::exception& e) {
        throw JsonError(describe("onResponse", e));
    }
}

void JsonHost::sendRequest(const void* record) {
    const auto& r = *static_cast<const LInfoSendRecord*>(record);
    std::string body;
    // The record's id decides what the payload points to: a message object still to be marshalled,
    // or a string that already holds the bytes.
    if (r.id == linfo::kSendMessage) {
        try {
            body = sox::packToString(*static_cast<const sox::Marshallable*>(r.payload));
        } catch (const sox::PackError& e) {
            m_outbox.put(
                errorObject("request " + std::to_string(r.uri) + " cannot be sent: sox::PackError: " + e.what()),
                m_extra);
            // The back end never sees a request that cannot be marshalled; the error object
            // carries the current "@extra" in its place.
            return;
        }
    } else {
        body = *static_cast<const std::string*>(r.payload);
    }
    if (m_backend) m_backend->onRequest(r.uri, r.service, body);
    // The body may carry the credential: its bytes go nowhere else.
    linfo::wipe(body);
}

int JsonHost::postEvent(const void* record) {
    uint32_t id = 0;
    std::memcpy(&id, record, sizeof id);
    Json e = Json::object();
    e["@type"] = "event";
    e["id"] = id;
    std::string name = RecordCodec::eventName(id);
    e["name"] = JsonString(name.data(), name.size());
    try {
        // The record may carry what a compressed answer inflated to (millions
        // of numbers): past the budget its fields are left out, and said so.
        sox::Value fields;
        {
            sox::ValueBudget tree(kMaxEventTreeBytes);
            fields = RecordCodec::eventValue(record);
        }
        e["fields"] = JsonValueCodec::toJson(fields);
    } catch (const sox::ValueTooLarge&) {
        e["fields"] = nullptr;
        e["omitted"] = "its fields are too many to give: their value tree would pass " +
                       std::to_string(kMaxEventTreeBytes) + " bytes";
    }
    m_outbox.put(std::move(e), m_extra);
    return 0;
}

void JsonHost::getProperty(int key, const void** value) {
    if (const void* p = m_session.property(key)) {
        *value = p;
        return;
    }
    // A property the session lacks still gets a valid pointer. The module reads it by the key's
    // type, so text keys must get an empty std::string and the others a zero number; both are
    // members and last as long as the host.
    bool text = key == linfo::kPropCookie || key == linfo::kPropUdb || key == linfo::kPropPasswd ||
                key == linfo::kPropClientVersion;
    *value = text ? static_cast<const void*>(&m_empty) : &m_zero;
}

void JsonHost::addObserver(ILoginHostObserver* observer) { m_observers.push_back(observer); }

void JsonHost::removeObserver(ILoginHostObserver* observer) {
    // Removes every entry for the observer; an unknown one changes nothing.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// Follows the account's database as a user interface does: whenever it
// appears, subscribe to its notices; when it goes, let it go.
void JsonHost::watchDatabase() {
    if (m_closed) return;
    comptr<Data::IDatabase> db = Data::queryDatabase(m_session.uid());
    if (db.get() == m_watched.get()) return;
    unwatch();
    m_watched = db;
    if (!db) return;
    m_subscription = db->subscribe([this](const Data::ChangeNotice& n) {
        Json o = Json::object();
        o["@type"] = "tableChange";
        std::string container = JsonTables::containerName(n.container);
        o["container"] = JsonString(container.data(), container.size());
        std::string name = JsonTables::cppName(container);
        o["name"] = JsonString(name.data(), name.size());
        switch (n.kind) {
            case Data::ChangeNotice::Kind::TableScope:
                o["change"] = "rows";
                o["added"] = n.added;
                o["changed"] = n.changed;
                o["removed"] = n.removed;
                break;
            case Data::ChangeNotice::Kind::FieldSetBatch:
                o["change"] = "columns";
                o["changed"] = n.changed;
                break;
            case Data::ChangeNotice::Kind::ContainerCreated:
                o["change"] = "created";
                break;
            case Data::ChangeNotice::Kind::ContainerRemoved:
                o["change"] = "removed";
                break;
        }
        // A notice written by another client of the same account comes on
        // that client's thread: it has no cause here, and this host's
        // m_extra belongs to its own task thread.
        if (m_tasks.isTaskThread())
            m_outbox.put(std::move(o), m_extra);
        else
            m_outbox.put(std::move(o), Json());
    });
}

void JsonHost::unwatch() {
    // A subscription id of 0 means that there is none. Both members are reset, so a repeated call
    // does nothing.
    if (m_watched && m_subscription) m_watched->unsubscribe(m_subscription);
    m_watched = nullptr;
    m_subscription = 0;
}

}  // namespace linfojson
