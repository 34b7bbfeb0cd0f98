// A session of the module on the test host, through its entry points
// (getModule, releaseModule): server packets of every registered URI
// through onResponse, user-interface requests through onRequest, the host
// events and clock moves that a session brings (answers before login and
// after logout among them), and the faults of a host: a sendRequest or
// postEvent that throws, a database subscriber that throws, and
// releaseModule from inside a callback, after which the fuzzer creates a
// fresh module as a host would.
//
// The input is a sequence of steps, each a tag byte (taken modulo 32) and
// its fields:
//   0-9  a packet: uri u32 (a URI the module does not register is mapped
//        onto one it does), code u8 (below 224: 200), length u16, body
//   10   a packet to the URI exactly as given, registered or not
//   11   host event 90001 state 5 (logged in)
//   12   host event 90001 state 12 (session over)
//   13   host event 90001 with the state u8
//   14   the task thread's clock moves u16 seconds (the retry timers)
//   15   host event 14004 (login facts) with numbers and texts of the input
//   16   a user-interface request through onRequest, the record built from
//        the input as RequestBuilder.h describes (every registered id, an
//        unknown id, a null record)
//   17   the next u8 % 4 + 1 calls of sendRequest throw the host's own
//        exception type (not a std::exception)
//   18   the same for postEvent
//   19   a subscriber that throws at the next u8 % 4 + 1 notices, on (u8 % 3)
//        the account database, a field set, a table (the u8 that follows
//        picks which of those that exist)
//   20   releaseModule from inside the next (u8 % 3) sendRequest, postEvent,
//        database notice
//   21   releaseModule between calls, then a fresh module
//   22-31 not assigned: the step is skipped. A new kind of step takes the
//        next free tag, so that what the seeds say stays what they mean.
//
// A step that makes the module release itself is followed by a fresh
// module from getModule, told that the session is logged in when the last
// login state the host gave was 5.
//
// Beyond not crashing (AddressSanitizer reports a module that is destroyed
// under its own code), every run checks:
//   - the only exceptions that leave a call into the module (a packet, a
//     request, a host event, a run of the task thread) are sox::PacketError
//     and the host's own injected exception, the latter exactly when one
//     was injected during that call (unless a sox::PacketError came out
//     instead); a subscriber's exception never leaves the database;
//   - a packet that ends in a sox::PacketError, or has a code other than
//     200, or a URI the module does not register, sends nothing, posts
//     nothing and writes nothing (no change notice of the account database);
//   - once releaseModule was called from inside a callback the module sends
//     and posts nothing more; when the host's call returns, it is gone: no
//     task of it on the task thread, no observer registered;
//   - after every step the tables are well formed and every snapshot taken
//     before the step still shows what it showed;
//   - the test host saw nothing it does not expect (unknown event ids,
//     unknown properties);
//   - an event 91000 carries the answer of the packet that posted it, whole
//     and of its own type: every field that a fresh decoding of the body
//     gives;
//   - after logout and release nothing is left on the task thread, no
//     observer is registered and the account database is gone (unless a
//     module was released while it held the database: no one logs that
//     session out).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "frame/LInfoModule.h"
#include "RequestBuilder.h"
#include "StoreCheck.h"
#include "fmbase/Log.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/LInfoHostEvents.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "support/TestHost.h"

namespace {

constexpr uint32_t kUid = 1001;

// What the host throws from its callbacks: no std::exception, so that only a
// module that holds any exception lets it through.
struct HostFault {
    int serial;
};
// What a subscriber throws.
struct SubscriberFault {};

const std::vector<uint32_t>& registeredUris() {
    static const std::vector<uint32_t> uris = [] {
        TestHost host;
        LInfoModule module(&host);
        std::vector<uint32_t> out(module.getResUriCount());
        module.getResUris(out.data());
        return out;
    }();
    return uris;
}

uint32_t codeOf(uint8_t c) {
    static const uint32_t kOthers[] = {0, 201, 204, 302, 400, 404, 500, 0xFFFFFFFFu};
    return c < 224 ? 200u : kOthers[c % 8];
}

bool hostSawNothingWrong() { return !::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed(); }

enum class ReleaseAt { Never, Send, Post, Notice };

// The test host with the faults of a real one.
class FaultHost : public TestHost {
public:
    int sendThrows = 0;
    int postThrows = 0;
    ReleaseAt releaseAt = ReleaseAt::Never;
    // releaseModule was called from inside a callback; the module goes when
    // the host's call returns.
    bool released = false;
    // Host exceptions thrown during the current call into the module.
    int injected = 0;
    // Every call of sendRequest and postEvent, the throwing ones included.
    uint64_t sendCalls = 0;
    uint64_t postCalls = 0;

    void sendRequest(const void* record) override {
        FUZZ_CHECK(!released);  // a released module sends nothing
        ++sendCalls;
        if (releaseAt == ReleaseAt::Send) release();
        if (sendThrows > 0) {
            --sendThrows;
            throw HostFault{++injected};
        }
        TestHost::sendRequest(record);
    }
    int postEvent(const void* record) override {
        FUZZ_CHECK(!released);  // a released module posts nothing
        ++postCalls;
        if (releaseAt == ReleaseAt::Post) release();
        if (postThrows > 0) {
            --postThrows;
            throw HostFault{++injected};
        }
        return TestHost::postEvent(record);
    }
    void atNotice() {
        if (releaseAt == ReleaseAt::Notice) release();
    }

private:
    void release() {
        releaseAt = ReleaseAt::Never;
        released = true;
        releaseModule();
    }
};

// Counts the change notices of the account database, following it as it
// comes and goes, and tells the host of each.
class StoreWatch {
public:
    explicit StoreWatch(FaultHost& host) : m_host(host) {}
    ~StoreWatch() { follow(nullptr); }
    void update() {
        comptr<Data::IDatabase> db = Data::queryDatabase(kUid);
        if (db.get() != m_db.get()) follow(db);
    }
    uint64_t notices() const { return m_notices; }
    Data::IDatabase* db() const { return m_db.get(); }
    const comptr<Data::IDatabase>& handle() const { return m_db; }

private:
    void follow(const comptr<Data::IDatabase>& db) {
        if (m_db) m_db->unsubscribe(m_sub);
        m_db = db;
        m_sub = m_db ? m_db->subscribe([this](const Data::ChangeNotice&) {
            ++m_notices;
            m_host.atNotice();
        })
                     : 0;
    }
    FaultHost& m_host;
    comptr<Data::IDatabase> m_db;
    Data::SubscriptionId m_sub = 0;
    uint64_t m_notices = 0;
};

// Subscribers that throw, on the database or one of its containers.
class ThrowingSubscribers {
public:
    ~ThrowingSubscribers() { clear(); }
    void add(const comptr<Data::IDatabase>& db, uint8_t where, uint8_t which, int throws) {
        auto count = std::make_shared<int>(throws);
        auto callback = [count](const Data::ChangeNotice&) {
            if (*count > 0) {
                --*count;
                throw SubscriberFault{};
            }
        };
        Entry e;
        if (where % 3 == 0) {
            e.db = db;
            e.id = db->subscribe(callback);
        } else if (where % 3 == 1) {
            const std::vector<NameId> sets = db->fieldSets();
            if (sets.empty()) return;
            e.fieldSet = db->openFieldSet(sets[which % sets.size()]);
            if (!e.fieldSet) return;
            e.id = e.fieldSet->subscribe(callback);
        } else {
            const std::vector<NameId> tables = db->tables();
            if (tables.empty()) return;
            e.table = db->openTable(tables[which % tables.size()]);
            if (!e.table) return;
            e.id = e.table->subscribe(callback);
        }
        m_entries.push_back(std::move(e));
    }
    void clear() {
        for (Entry& e : m_entries) {
            if (e.db) e.db->unsubscribe(e.id);
            if (e.fieldSet) e.fieldSet->unsubscribe(e.id);
            if (e.table) e.table->unsubscribe(e.id);
        }
        m_entries.clear();
    }

private:
    struct Entry {
        comptr<Data::IDatabase> db;
        comptr<Data::IFieldSet> fieldSet;
        comptr<Data::ITable> table;
        Data::SubscriptionId id = 0;
    };
    std::vector<Entry> m_entries;
};

class Session {
public:
    Session() : m_watch(m_host) {
        m_host.uid = kUid;
        m_host.udb = "alice";
        m_host.passwd = "credential";
        m_host.cookie = "cookie";
        m_host.clientVersion = "1.0";
        m_module = getModule(&m_host);
        FUZZ_CHECK(m_module);
    }

    void play(fuzz::Input& in) {
        loginState(5);
        const std::vector<uint32_t>& uris = registeredUris();
        while (!in.empty()) {
            const uint8_t tag = in.u8() % 32;
            if (tag <= 10) {
                uint32_t uri = in.u32();
                if (tag != 10 && !std::binary_search(uris.begin(), uris.end(), uri)) uri = uris[uri % uris.size()];
                const uint32_t code = codeOf(in.u8());
                std::string body = in.bytes(in.u16());
                packet(uri, code, std::move(body));
            } else if (tag == 11) {
                loginState(5);
            } else if (tag == 12) {
                loginState(12);
            } else if (tag == 13) {
                loginState(in.u8());
            } else if (tag == 14) {
                const uint64_t ms = uint64_t{in.u16()} * 1000;
                call([&] { m_host.advance(ms); });
            } else if (tag == 15) {
                loginFacts(in);
            } else if (tag == 16) {
                uint32_t id = 0;
                const void* record = m_requests.build(in, id);
                call([&] { m_module->onRequest(record); });
            } else if (tag == 17) {
                m_host.sendThrows = in.u8() % 4 + 1;
            } else if (tag == 18) {
                m_host.postThrows = in.u8() % 4 + 1;
            } else if (tag == 19) {
                const uint8_t where = in.u8();
                const uint8_t which = in.u8();
                const int throws = in.u8() % 4 + 1;
                if (m_watch.db()) m_throwing.add(m_watch.handle(), where, which, throws);
            } else if (tag == 20) {
                static constexpr ReleaseAt kWhere[] = {ReleaseAt::Send, ReleaseAt::Post, ReleaseAt::Notice};
                m_host.releaseAt = kWhere[in.u8() % 3];
            } else if (tag == 21) {
                releaseNow();
            } else {
                continue;
            }
            afterStep();
        }
    }

    // Logout and release, with no fault left to inject.
    void finish() {
        m_host.sendThrows = 0;
        m_host.postThrows = 0;
        m_host.releaseAt = ReleaseAt::Never;
        m_throwing.clear();
        loginState(12);
        m_throwing.clear();
        releaseModule();
        m_module = nullptr;
        FUZZ_CHECK(m_host.thread().scheduledCount() == 0);
        FUZZ_CHECK(m_host.observers().empty());
        m_watch.update();
        FUZZ_CHECK(!m_watch.db() || m_leftDatabase);
        if (m_watch.db()) Data::dropDatabase(kUid);
        m_watch.update();
    }

private:
    // One call of the host into the module.
    void call(const std::function<void()>& work) {
        m_host.injected = 0;
        bool hostThrew = false;
        bool packetThrew = false;
        try {
            work();
        } catch (const HostFault& e) {
            hostThrew = true;
            FUZZ_CHECK(e.serial >= 1 && e.serial <= m_host.injected);
        } catch (const sox::PacketError&) {
            packetThrew = true;
        } catch (const SubscriberFault&) {
            fuzz::fail("a subscriber's exception left the module", __FILE__, __LINE__);
        } catch (...) {
            fuzz::fail("an exception of a type of neither the host nor the wire left the module", __FILE__, __LINE__);
        }
        FUZZ_CHECK(!hostThrew || m_host.injected > 0);
        FUZZ_CHECK(m_host.injected == 0 || hostThrew || packetThrew);
        m_lastThrewPacketError = packetThrew;
        if (m_host.released) replaceReleased();
        m_watch.update();
    }

    // The module released itself inside the call that just returned: it is
    // gone, and nothing of it is left with the host. A fresh one takes its
    // place.
    void replaceReleased() {
        FUZZ_CHECK(m_host.thread().scheduledCount() == 0);
        FUZZ_CHECK(m_host.observers().empty());
        m_host.released = false;
        fresh();
    }

    void releaseNow() {
        releaseModule();
        FUZZ_CHECK(m_host.thread().scheduledCount() == 0);
        FUZZ_CHECK(m_host.observers().empty());
        fresh();
    }

    void fresh() {
        m_watch.update();
        if (m_watch.db()) m_leftDatabase = true;
        m_module = getModule(&m_host);
        FUZZ_CHECK(m_module);
        if (m_state == 5) loginState(5);
    }

    void loginState(uint32_t state) {
        m_state = state;
        LInfoHostLoginState e;
        e.state = state;
        call([&] { m_host.deliverHostEvent(&e); });
    }

    void loginFacts(fuzz::Input& in) {
        LInfoHostLoginFacts facts;
        facts.wanIp = in.u32();
        facts.mlinkdIp = in.u32();
        facts.ispType = in.u32();
        facts.areaType = in.u32();
        facts.cookie = in.text();
        facts.passwd = in.text();
        facts.udb = in.text();
        facts.ticket = in.text();
        facts.clientVersion = in.text();
        call([&] { m_host.deliverHostEvent(&facts); });
    }

    void packet(uint32_t uri, uint32_t code, std::string body) {
        const bool registered = std::binary_search(registeredUris().begin(), registeredUris().end(), uri);
        const uint64_t sends = m_host.sendCalls;
        const uint64_t posts = m_host.postCalls;
        const uint64_t notices = m_watch.notices();
        const std::size_t posted = m_host.events.size();
        fuzz::StoreSnapshots before;
        if (m_watch.db()) before.take(*m_watch.db());

        const std::string bytes = body;
        sox::BytesPacket p(uri, code, std::move(body));
        call([&] { m_module->onResponse(&p); });

        if (m_lastThrewPacketError || code != 200 || !registered) {
            FUZZ_CHECK(m_host.sendCalls == sends);
            FUZZ_CHECK(m_host.postCalls == posts);
            FUZZ_CHECK(m_watch.notices() == notices);
        }
        for (std::size_t i = posted; i < m_host.events.size(); ++i) {
            const PostedEvent& e = m_host.events[i];
            if (e.id != 91000) continue;
            FUZZ_CHECK(e.answer && e.answer->uri() == uri);
            sox::Value fresh;
            if (uri == PUInfoRes::kGetAndCheckUri) {
                PGetAndCheckUInfoRes m;
                sox::unpackFromString(m, bytes);
                fresh = m.toValue();
            } else {
                PUpdateUInfoRes m;
                sox::unpackFromString(m, bytes);
                fresh = m.toValue();
            }
            FUZZ_CHECK(e.answer->toValue() == fresh);
        }
        before.checkUnchanged();
    }

    void afterStep() {
        m_watch.update();
        if (m_watch.db()) fuzz::checkTables(*m_watch.db());
        FUZZ_CHECK(hostSawNothingWrong());
    }

    FaultHost m_host;
    StoreWatch m_watch;
    ThrowingSubscribers m_throwing;
    fuzz::RequestBuilder m_requests;
    protocol::ILoginProtoMod* m_module = nullptr;
    uint32_t m_state = 0;
    bool m_lastThrewPacketError = false;
    bool m_leftDatabase = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The module logs every packet; the lines are built but go nowhere.
    SetLogSink([](const LogRecord&) {});
    registeredUris();
    // Every request id the module registers has a builder, and no other.
    TestHost host;
    LInfoModule module(&host);
    std::vector<uint32_t> ids(module.getReqIdCount());
    module.getReqIds(ids.data());
    FUZZ_CHECK(ids.size() == fuzz::RequestBuilder::kCount);
    for (uint32_t id : ids) FUZZ_CHECK(fuzz::RequestBuilder::known(id));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    {
        Session session;
        session.play(in);
        session.finish();
    }
    FUZZ_CHECK(!Data::queryDatabase(kUid));
    FUZZ_CHECK(hostSawNothingWrong());
    return 0;
}
