// send from several threads while one thread receives: every request gets
// exactly one reply, with its own @extra, in the order its thread sent it.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "JsonClientFixture.h"

using nlohmann::json;

// Four threads only send, while the test's own thread does all the receiving. The split matters
// because the fixture's store of kept objects has no lock and must stay with one thread.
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
                // Names the thread and its place in that thread's order, so a reply can be checked
                // without any state shared with the sender.
                json extra = {{"thread", t}, {"n", i}};
                // Mixes three outcomes: of each thread's 50 sends, 17 give a table, 17 an ok and
                // 16 an error.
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
        // The type is tested too, because an event caused by a request can carry the same @extra
        // and must not count as its reply.
        json r = client.waitFor([](const json& o) {
            return o.contains("@extra") && o["@extra"].is_object() &&
                   (o["@type"] == "ok" || o["@type"] == "error" || o["@type"] == "table");
        });
        ASSERT_TRUE(r.is_object());
        int t = r["@extra"]["thread"];
        int n = r["@extra"]["n"];
        // A missing, repeated or swapped reply breaks this count; a thread not seen before starts
        // at 0.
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
