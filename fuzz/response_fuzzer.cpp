// Server packets of every registered URI through ILoginProtoMod::onResponse
// of a logged-in module on the test host, mixed with the host events and
// clock moves that a session brings (answers before login and after logout
// among them).
//
// The input is a sequence of steps, each a tag byte (taken modulo 16) and
// its fields:
//   0-9  a packet: uri u32 (a URI the module does not register is mapped
//        onto one it does), code u8 (below 224: 200), length u16, body
//   10   a packet to the URI exactly as given, registered or not
//   11   host event 90001 state 5 (logged in)
//   12   host event 90001 state 12 (session over)
//   13   host event 90001 with the state u8
//   14   the task thread's clock moves u16 seconds (the retry timers)
//   15   host event 14004 (login facts) with numbers and texts of the input
//
// Beyond not crashing, every run checks:
//   - the only exception that leaves onResponse is a sox::PacketError;
//   - a packet that ends in one, or has a code other than 200, or a URI the
//     module does not register, sends nothing, posts nothing and writes
//     nothing (no change notice of the account database);
//   - after every step the tables are well formed and every snapshot taken
//     before the step still shows what it showed;
//   - the test host saw nothing it does not expect (unknown event ids,
//     unknown properties);
//   - an event 91000 carries the answer of the packet that posted it, whole
//     and of its own type: every field that a fresh decoding of the body
//     gives;
//   - after logout and release nothing is left on the task thread, no
//     observer is registered and the account database is gone.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "LInfoModule.h"
#include "StoreCheck.h"
#include "fmbase/Log.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoHostEvents.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "support/TestHost.h"

namespace {

constexpr uint32_t kUid = 1001;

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

// Counts the change notices of the account database, following it as it
// comes and goes.
class StoreWatch {
public:
    ~StoreWatch() { follow(nullptr); }
    void update() {
        comptr<Data::IDatabase> db = Data::queryDatabase(kUid);
        if (db.get() != m_db.get()) follow(db);
    }
    uint64_t notices() const { return m_notices; }
    Data::IDatabase* db() const { return m_db.get(); }

private:
    void follow(const comptr<Data::IDatabase>& db) {
        if (m_db) m_db->unsubscribe(m_sub);
        m_db = db;
        m_sub = m_db ? m_db->subscribe([this](const Data::ChangeNotice&) { ++m_notices; }) : 0;
    }
    comptr<Data::IDatabase> m_db;
    Data::SubscriptionId m_sub = 0;
    uint64_t m_notices = 0;
};

void loginState(TestHost& host, uint32_t state) {
    LInfoHostLoginState e;
    e.state = state;
    host.deliverHostEvent(&e);
}

void packet(TestHost& host, LInfoModule& module, StoreWatch& watch, uint32_t uri, uint32_t code, std::string body) {
    const bool registered = std::binary_search(registeredUris().begin(), registeredUris().end(), uri);
    const std::size_t sent = host.sent.size() + host.packErrors.size();
    const std::size_t posted = host.events.size();
    const uint64_t notices = watch.notices();
    fuzz::StoreSnapshots before;
    if (watch.db()) before.take(*watch.db());

    const std::string bytes = body;
    sox::BytesPacket p(uri, code, std::move(body));
    bool threw = false;
    try {
        module.onResponse(&p);
    } catch (const sox::PacketError&) {
        threw = true;
    }
    // Anything else propagates and ends the run as a finding.

    if (threw || code != 200 || !registered) {
        FUZZ_CHECK(host.sent.size() + host.packErrors.size() == sent);
        FUZZ_CHECK(host.events.size() == posted);
        FUZZ_CHECK(watch.notices() == notices);
    }
    for (std::size_t i = posted; i < host.events.size(); ++i) {
        const PostedEvent& e = host.events[i];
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The module logs every packet; the lines are built but go nowhere.
    SetLogSink([](const LogRecord&) {});
    registeredUris();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    StoreWatch watch;
    {
        TestHost host;
        host.uid = kUid;
        host.udb = "alice";
        host.passwd = "credential";
        host.cookie = "cookie";
        host.clientVersion = "1.0";
        auto module = std::make_unique<LInfoModule>(&host);
        loginState(host, 5);
        watch.update();

        const std::vector<uint32_t>& uris = registeredUris();
        while (!in.empty()) {
            const uint8_t tag = in.u8() % 16;
            if (tag <= 10) {
                uint32_t uri = in.u32();
                if (tag != 10 && !std::binary_search(uris.begin(), uris.end(), uri)) uri = uris[uri % uris.size()];
                const uint32_t code = codeOf(in.u8());
                std::string body = in.bytes(in.u16());
                packet(host, *module, watch, uri, code, std::move(body));
            } else if (tag == 11) {
                loginState(host, 5);
            } else if (tag == 12) {
                loginState(host, 12);
            } else if (tag == 13) {
                loginState(host, in.u8());
            } else if (tag == 14) {
                host.advance(uint64_t{in.u16()} * 1000);
            } else {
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
                host.deliverHostEvent(&facts);
            }
            watch.update();
            if (watch.db()) fuzz::checkTables(*watch.db());
            FUZZ_CHECK(hostSawNothingWrong());
        }

        loginState(host, 12);
        module.reset();
        FUZZ_CHECK(host.thread().scheduledCount() == 0);
        FUZZ_CHECK(host.observers().empty());
    }
    FUZZ_CHECK(!Data::queryDatabase(kUid));
    FUZZ_CHECK(hostSawNothingWrong());
    return 0;
}
