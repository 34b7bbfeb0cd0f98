// Allocation failure at every point of a session. The replaced operator new
// of this executable (replaced_new::FailNth) makes the Nth allocation of the
// test's own thread fail with std::bad_alloc; each sweep first counts the
// allocations of one operation, then runs it again once per allocation,
// failing that one. After each failure:
//
// - what left the module is a std::bad_alloc or one of the wire library's
//   errors, nothing else;
// - no lock is held: a reader on another thread reads every table and field
//   set of the account database at once;
// - the module still works: a login and the emulator's answers fill the
//   database, with change notices;
// - under LeakSanitizer (the asan preset) nothing leaks.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "frame/LInfoModule.h"
#include "fmbase/Log.h"
#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "protocol/LInfoMessageCatalog.h"
#include "logininfo/LInfoIds.h"
#include "replaced_new/ReplacedNew.h"
#include "robustness/RobustnessSupport.h"
#include "records/RecordCodec.h"
#include "sox/BytesPacket.h"
#include "sox/PacketError.h"

namespace {

// Log lines are built as usual and dropped.
class QuietLog {
public:
    QuietLog() {
        SetLogSink([](const LogRecord&) {});
    }
    ~QuietLog() { SetLogSink(LogSink()); }
};

// What left the module under an injected failure: "" for nothing, else a
// description; `allowed` tells whether it is an acceptable exception.
struct Outcome {
    std::string what;
    bool allowed = true;
};

template <class Operation>
Outcome runCatching(Operation&& op) {
    try {
        op();
        return {};
    } catch (const std::bad_alloc&) {
        return {"std::bad_alloc", true};
    } catch (const sox::PacketError& e) {
        return {std::string("sox error: ") + e.what(), true};
    } catch (const std::exception& e) {
        return {std::string("unexpected exception: ") + e.what(), false};
    } catch (...) {
        return {"unexpected exception of another type", false};
    }
}

// Reads every container of the database on another thread; false when the
// reader does not finish within a deadline that only a lock left held
// reaches.
bool readerProceeds(uint32_t uid) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread reader([uid, done] {
        (void)robust::storeText(uid);
        done->set_value();
    });
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        reader.detach();
        return false;
    }
    reader.join();
    return true;
}

class AllocationSweep : public ::testing::Test {
protected:
    void TearDown() override { Data::dropDatabase(kUid); }

    static constexpr uint32_t kUid = 1001;

    // A fresh module on a fresh host, the emulator answering.
    struct Session {
        robust::EmulatedHost host;
        std::unique_ptr<LInfoModule> module;
        Session() {
            host.uid = kUid;
            module = std::make_unique<LInfoModule>(&host);
        }
        void login() {
            host.loginState(linfo::kLoginStateLoggedIn);
            host.pump(*module);
        }
        void logout() {
            host.loginState(linfo::kLoginStateSessionOver);
            host.answers.clear();
        }
    };

    // After a failure: nothing held, and the module works again.
    static void expectRecovered(Session& s) {
        ASSERT_TRUE(readerProceeds(kUid)) << "a lock of the account database was left held";
        s.host.answers.clear();
        s.host.forget();
        // The next login fills the database, and its changes are noticed.
        s.host.loginState(linfo::kLoginStateLoggedIn);
        comptr<Data::IDatabase> db = Data::queryDatabase(kUid);
        ASSERT_TRUE(db) << "the next login has no database";
        robust::NoticeCounter notices(kUid);
        s.host.pump(*s.module);
        EXPECT_GT(notices.count(), 0u) << "no change notice after the failure";
        comptr<Data::ITable> favourites = db->openTable(insert_name_id(u"tblLoginSList"));
        ASSERT_TRUE(favourites);
        EXPECT_GT(favourites->getRows()->count(), 0u);
        comptr<Data::IFieldSet> uinfo = db->openFieldSet(insert_name_id(u"tblLoginUInfo"));
        ASSERT_TRUE(uinfo);
        EXPECT_EQ(uinfo->getDword(insert_name_id(u"dwUid")), kUid);
        // A request from the user interface is sent.
        s.host.forget();
        auto sync = RecordCodec::buildRequest(linfo::req::kSyncUInfo, sox::Value::record());
        s.module->onRequest(sync->record());
        EXPECT_FALSE(s.host.sent.empty());
    }

    // Sweeps `operation` over every allocation it makes. `prepare` brings a
    // fresh session to where the operation starts.
    // Returns the number of allocations swept.
    template <class Prepare, class Operation>
    uint64_t sweep(const char* label, Prepare&& prepare, Operation&& operation) {
        QuietLog quiet;
        uint64_t total = 0;
        {
            Session s;
            prepare(s);
            const replaced_new::FailNth counting(0);
            operation(s);
            total = counting.count();
        }
        Data::dropDatabase(kUid);
        for (uint64_t n = 1; n <= total; ++n) {
            SCOPED_TRACE(std::string(label) + ", allocation " + std::to_string(n) + " of " + std::to_string(total));
            {
                Session s;
                prepare(s);
                Outcome outcome;
                {
                    const replaced_new::FailNth failing(n);
                    outcome = runCatching([&] { operation(s); });
                }
                EXPECT_TRUE(outcome.allowed) << outcome.what;
                expectRecovered(s);
                s.logout();
            }
            Data::dropDatabase(kUid);
            if (HasFatalFailure() || HasFailure()) return total;
        }
        return total;
    }
};

}  // namespace

TEST_F(AllocationSweep, EveryAllocationOfAWholeLogin) {
    EXPECT_GT(sweep(
                  "login", [](Session&) {}, [](Session& s) { s.login(); }),
              100u);
}

TEST_F(AllocationSweep, EveryAllocationOfEveryRegisteredAnswer) {
    const LInfoMessageCatalog& catalog = LInfoMessageCatalog::instance();
    uint64_t swept = 0;
    for (uint32_t uri : catalog.responseUris()) {
        const std::string body = sox::packToString(*catalog.response(uri)->make());
        const std::string label = "answer " + std::to_string(uri);
        swept += sweep(
            label.c_str(), [](Session& s) { s.login(); },
            [uri, &body](Session& s) {
                sox::BytesPacket packet(uri, 200, body);
                s.module->onResponse(&packet);
            });
        if (HasFailure()) return;
    }
    EXPECT_GT(swept, catalog.responseUris().size());
}

TEST_F(AllocationSweep, EveryAllocationOfEveryUserInterfaceRequest) {
    uint64_t swept = 0;
    for (uint32_t id : RecordCodec::requestIds()) {
        const std::string label = "request " + std::to_string(id);
        auto built = RecordCodec::buildRequest(id, sox::Value::record());
        swept += sweep(
            label.c_str(), [](Session& s) { s.login(); },
            [&built](Session& s) { s.module->onRequest(built->record()); });
        if (HasFailure()) return;
    }
    EXPECT_GT(swept, RecordCodec::requestIds().size());
}
