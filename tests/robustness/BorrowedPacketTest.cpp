// The module keeps nothing of a packet after onResponse: a whole session
// with the emulator answering, every answer and push handed over as a
// sox::BorrowedPacket over bytes of the host's that are overwritten the
// moment onResponse returns (and kept, so that whatever reads them later
// reads the overwritten bytes, never freed memory), against the same
// session over owning sox::BytesPackets. A module that kept a view of a
// body (for a task, a later answer or a timer) would store, send or post
// something else.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RobustnessSupport.h"
#include "frame/LInfoModule.h"
#include "logininfo/LInfoIds.h"
#include "records/RecordCodec.h"
#include "sox/BorrowedPacket.h"
#include "sox/BytesPacket.h"
#include "sox/Value.h"

namespace {

constexpr uint64_t kMinute = 60 * 1000;

enum class Delivery { Owned, Borrowed };

// What a session left: the account database, and every request sent and
// event posted, as text.
struct Outcome {
    std::string store;
    std::vector<std::string> sent;
    std::vector<std::string> events;
    std::size_t delivered = 0;
};

class Session {
public:
    explicit Session(Delivery how) : m_how(how) {
        m_host.onEvent = [this](const void* record) {
            m_events.push_back(sox::toText(RecordCodec::eventValue(record)));
        };
        m_module = std::make_unique<LInfoModule>(&m_host);
    }
    ~Session() {
        m_module.reset();
        Data::dropDatabase(m_host.uid);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Delivers the waiting answers, and those they bring about.
    void pump() {
        while (!m_host.answers.empty()) {
            linfo::emulator::Packet p = std::move(m_host.answers.front());
            m_host.answers.pop_front();
            deliver(p);
        }
    }
    void deliver(linfo::emulator::Packet& p) {
        ++m_delivered;
        if (m_how == Delivery::Owned) {
            sox::BytesPacket packet(p.uri, p.code, p.body);
            m_module->onResponse(&packet);
            return;
        }
        // The host's own copy of the received bytes, which it reuses as
        // soon as the call returns.
        m_received.push_back(std::make_unique<std::string>(p.body));
        std::string& bytes = *m_received.back();
        {
            sox::BorrowedPacket packet(p.uri, p.code, bytes);
            m_module->onResponse(&packet);
        }
        bytes.assign(bytes.size(), '\xEE');
    }

    Outcome run() {
        m_host.loginState(linfo::kLoginStateLoggedIn);
        pump();
        for (const char* name : {"resync", "online", "version", "data", "code", "text", "notice"}) {
            linfo::emulator::Packet p = m_host.emulator.push(name);
            deliver(p);
            pump();
        }
        // The module's timers, and what they send.
        for (int i = 0; i < 30; ++i) {
            m_host.advance(kMinute);
            pump();
        }
        Outcome out;
        out.store = robust::storeText(m_host.uid);
        for (const SentRequest& r : m_host.sent) {
            out.sent.push_back(std::to_string(r.uri) + " " + r.service + " " + HexText::encode(r.body));
        }
        out.events = m_events;
        out.delivered = m_delivered;
        m_host.loginState(linfo::kLoginStateSessionOver);
        return out;
    }

private:
    Delivery m_how;
    robust::EmulatedHost m_host;
    std::unique_ptr<LInfoModule> m_module;
    std::deque<std::unique_ptr<std::string>> m_received;
    std::vector<std::string> m_events;
    std::size_t m_delivered = 0;
};

TEST(BorrowedPacketSession, TheModuleKeepsNothingOfThePacketAfterTheCall) {
    Outcome owned;
    {
        Session s(Delivery::Owned);
        owned = s.run();
    }
    Outcome borrowed;
    {
        Session s(Delivery::Borrowed);
        borrowed = s.run();
    }
    // The session did something worth comparing.
    ASSERT_GE(owned.delivered, 14u) << "the login's answers and the seven pushes";
    ASSERT_FALSE(owned.events.empty());
    ASSERT_FALSE(owned.sent.empty());
    ASSERT_NE(owned.store.find("table"), std::string::npos);

    EXPECT_EQ(borrowed.delivered, owned.delivered);
    EXPECT_EQ(borrowed.store, owned.store);
    EXPECT_EQ(borrowed.sent, owned.sent);
    ASSERT_EQ(borrowed.events.size(), owned.events.size());
    for (std::size_t i = 0; i < owned.events.size(); ++i) {
        EXPECT_EQ(borrowed.events[i], owned.events[i]) << "event " << i;
    }
}

}  // namespace
