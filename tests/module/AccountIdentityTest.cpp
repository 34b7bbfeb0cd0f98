// Which account database the module holds across logins and logouts, through
// the built library loaded with dlopen: the database it created is the one
// it drops, whatever the session's uid reads at logout, and a login under
// another account never writes into the previous account's database.

#include <gtest/gtest.h>

#include <string>

#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoRequests.h"
#include "support/LoadedModule.h"
#include "support/TestHost.h"

namespace {

NameId id(const char16_t* name) { return insert_name_id(name); }

// The uid column of an account database's user-info record; 0 when the
// database or the record is missing.
uint32_t storedUid(uint32_t database) {
    auto db = Data::queryDatabase(database);
    if (!db) return 0;
    auto set = db->openFieldSet(id(u"tblLoginUInfo"));
    return set ? set->getDword(id(u"dwUid")) : 0;
}

bool registered(uint32_t database) { return static_cast<bool>(Data::queryDatabase(database)); }

class AccountIdentity : public ::testing::Test {
protected:
    AccountIdentity() : lib(LINFO_MODULE_PATH) {}
    void SetUp() override {
        ASSERT_TRUE(lib.loaded());
        host.uid = 1001;
        host.passwd = "s3cret";
        module = lib.get(&host);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        lib.release();
        for (uint32_t db : {0u, 1001u, 2002u, 777777u}) Data::dropDatabase(db);
    }

    LoadedModule lib;
    TestHost host;
    protocol::ILoginProtoMod* module = nullptr;
};

}  // namespace

TEST_F(AccountIdentity, LogoutDropsTheDatabaseItCreatedWhateverTheUidReadsThen) {
    struct Case {
        const char* label;
        uint32_t uidAtLogout;
        bool otherComponentOwnsIt;  // a database under uidAtLogout that is not the module's
    } cases[] = {
        {"uid reads 0", 0, false},
        {"uid changed to another component's database", 2002, true},
        {"uid changed to an id without a database", 2002, false},
        {"uid unchanged", 1001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        comptr<Data::IDatabase> other;
        if (c.otherComponentOwnsIt) other = Data::createDatabase(c.uidAtLogout);
        host.uid = 1001;
        host.loginState(5);
        ASSERT_EQ(storedUid(1001), 1001u);
        host.uid = c.uidAtLogout;
        host.loginState(12);
        EXPECT_FALSE(registered(1001));
        EXPECT_EQ(registered(c.uidAtLogout), c.otherComponentOwnsIt);
        if (other) {
            EXPECT_EQ(Data::queryDatabase(c.uidAtLogout).get(), other.get());
        }
        other = nullptr;
        Data::dropDatabase(c.uidAtLogout);

        // The next account's login creates and fills its own database.
        host.uid = 2002;
        host.loginState(5);
        EXPECT_EQ(storedUid(2002), 2002u);
        EXPECT_FALSE(registered(1001));
        host.loginState(12);
        EXPECT_FALSE(registered(2002));
    }
}

TEST_F(AccountIdentity, ALoginAsAnotherAccountDropsTheHeldDatabaseFirst) {
    host.loginState(5);
    ASSERT_EQ(storedUid(1001), 1001u);
    host.uid = 777777;
    host.loginState(5);
    EXPECT_FALSE(registered(1001));
    EXPECT_EQ(storedUid(777777), 777777u);
    auto db = Data::queryDatabase(777777);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->openTable(id(u"tblLoginSList")));

    // The same account again keeps its tables.
    host.loginState(5);
    EXPECT_EQ(Data::queryDatabase(777777).get(), db.get());
    db = nullptr;
    host.loginState(12);
    EXPECT_FALSE(registered(777777));
    EXPECT_FALSE(registered(1001));
}

TEST_F(AccountIdentity, NothingIsSentAfterLogoutHoweverFarTheClockMoves) {
    host.loginState(5);
    EXPECT_FALSE(host.sent.empty());
    host.clearRecords();
    host.uid = 2002;
    host.passwd = "another-credential";
    host.loginState(12);
    for (int i = 0; i < 24; ++i) host.advance(10 * 60 * 1000);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.thread().scheduledCount(), 0u);
}

TEST_F(AccountIdentity, AGuildWithTheAccountsNumberIsLeftNotRedirected) {
    host.loginState(5);
    host.clearRecords();
    LInfoReqLeaveGuild leave;
    leave.sid = 1001;
    module->onRequest(&leave);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].uri, 18695u);
    EXPECT_TRUE(host.events.empty());
}

namespace {

// A host that answers no property: the out value stays unwritten.
class SilentHost : public TestHost {
public:
    void getProperty(int key, const void**) override { propertyReads.push_back(key); }
};

}  // namespace

TEST(AccountIdentityHosts, ANullHostGetsNoModuleAndASilentPropertyReadsAsEmpty) {
    LoadedModule lib(LINFO_MODULE_PATH);
    ASSERT_TRUE(lib.loaded());
    EXPECT_EQ(lib.get(nullptr), nullptr);

    SilentHost host;
    protocol::ILoginProtoMod* module = lib.get(&host);
    ASSERT_NE(module, nullptr);
    host.loginState(5);
    EXPECT_FALSE(host.propertyReads.empty());
    // uid 0: the profile is asked for as uid 0 with an empty credential.
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(host.sent[0].uri, 1795u);
    EXPECT_EQ(storedUid(0), 0u);
    EXPECT_TRUE(registered(0));
    LInfoReqSyncUInfo sync;
    sync.uid = 0;
    module->onRequest(&sync);
    host.advance(2 * 60 * 1000);
    host.loginState(12);
    EXPECT_FALSE(registered(0));
    lib.release();
    EXPECT_TRUE(host.observers().empty());
}
