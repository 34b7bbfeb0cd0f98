// send from several threads while one thread receives: every request gets
// exactly one reply, with its own @extra, in the order its thread sent it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "JsonClientFixture.h"

using nlohmann::json;

TEST(JsonThreads, SendersOnSeveralThreadsWhileOneReceives) {
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    CClient client(json::object());
    ASSERT_TRUE(client.handle());
    client.send({{"@type", "login"}, {"@extra", "login"}});
    ASSERT_EQ(client.reply("login")["@type"], "ok");

    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&client, t] {
            for (int i = 0; i < kEach; ++i) {
                json extra = {{"thread", t}, {"n", i}};
                switch (i % 3) {
                    case 0:
                        client.send({{"@type", "getTable"}, {"table", "SList"}, {"@extra", extra}});
                        break;
                    case 1:
                        client.send({{"@type", "addQList"}, {"sid", 60000 + t}, {"tid", i}, {"@extra", extra}});
                        break;
                    default:
                        client.sendText(R"({"@type":"addFavor","sid":"bad","@extra":)" + extra.dump() + "}");
                        break;
                }
            }
        });
    }
    std::map<int, int> next;  // thread -> the next reply it expects
    int replies = 0;
    while (replies < kThreads * kEach) {
        json r = client.waitFor(
            [](const json& o) {
                return o.contains("@extra") && o["@extra"].is_object() &&
                       (o["@type"] == "ok" || o["@type"] == "error" || o["@type"] == "table");
            },
            "reply " + std::to_string(replies + 1) + " of " + std::to_string(kThreads * kEach));
        ASSERT_TRUE(r.is_object());
        int t = r["@extra"]["thread"];
        int n = r["@extra"]["n"];
        ASSERT_EQ(n, next[t]) << "thread " << t;
        const char* expected = n % 3 == 0 ? "table" : n % 3 == 1 ? "ok" : "error";
        ASSERT_EQ(r["@type"], expected) << r.dump().substr(0, 300);
        ++next[t];
        ++replies;
    }
    for (std::thread& s : senders) s.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
    client.send({{"@type", "logout"}, {"@extra", "out"}});
    EXPECT_EQ(client.reply("out")["@type"], "ok");
}

// destroy while another thread waits in receive on the same handle: the
// receive returns NULL once the client goes (not at its own timeout), and
// destroy returns once it has; senders on the handle meanwhile are ignored
// from then on.
TEST(JsonThreads, DestroyWhileOtherThreadsUseTheHandle) {
    const std::string config = json{{"module", LINFO_MODULE_PATH}}.dump();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        logininfo_json_client* h = logininfo_json_create(config.c_str());
        ASSERT_TRUE(h);
        std::atomic<bool> receiving{false};
        std::atomic<bool> received{false};
        // The senders' replies come, then NULL once the client has gone:
        // within a receive of 60 s, well before that ends (a receive that
        // nobody woke would wait it out).
        std::chrono::steady_clock::duration lastWait{};
        std::thread receiver([&] {
            receiving = true;
            for (;;) {
                auto start = std::chrono::steady_clock::now();
                const char* text = logininfo_json_receive(h, 60.0);
                lastWait = std::chrono::steady_clock::now() - start;
                if (!text) break;
            }
            received = true;
        });
        std::vector<std::thread> senders;
        for (int t = 0; t < 2; ++t) {
            senders.emplace_back([h] {
                for (int i = 0; i < 200; ++i) logininfo_json_send(h, R"({"@type":"getClock","@extra":"clock"})");
            });
        }
        // The receiver has started (or will find the handle gone): either
        // way it returns NULL, and destroy does not wait for its timeout.
        while (!receiving) std::this_thread::yield();
        logininfo_json_destroy(h);
        for (std::thread& s : senders) s.join();
        receiver.join();
        EXPECT_TRUE(received);
        EXPECT_LT(lastWait, std::chrono::seconds(30)) << "the receive under way was not woken by destroy";
        EXPECT_EQ(logininfo_json_receive(h, 0), nullptr);
    }
}
