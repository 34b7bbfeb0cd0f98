/*
 * Drives the login module through the host's login states and checks what becomes of the
 * per-account database. State 5 makes the store create or reuse the database for the host's uid,
 * load the table template and copy the session values into tblLoginUInfo; state 12 drops that
 * database again. The tests act through the fixture's host and log, then look at the result from
 * outside by querying the database by uid, as a reader would. A reader opened before a login or
 * after a logout finds no record, so the order of states decides what each check can see.
 */
#include <gtest/gtest.h>

#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/Resource.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "protocomm/ProtoA2U.h"
#include "sox/PropSet.h"
#include "store/LInfoDCHelper.h"

extern const unsigned char kLoginTableTemplate[];
extern const std::size_t kLoginTableTemplateSize;

namespace {

NameId id(const char16_t* name) { return insert_name_id(name); }

// Reads the user-info record the way a user interface does: by the account's
// database id and the names of the template.
class UInfoReader {
public:
    // Without a database for the uid, m_set stays null and exists() is false. The column readers
    // dereference m_set unchecked, so they may be called only once the record is known to exist.
    explicit UInfoReader(uint32_t uid) {
        if (auto db = Data::queryDatabase(uid)) m_set = db->openFieldSet(id(u"tblLoginUInfo"));
    }
    bool exists() const { return static_cast<bool>(m_set); }
    uint32_t dword(const char16_t* col) const { return m_set->getDword(id(col)); }
    bool flag(const char16_t* col) const { return m_set->getBool(id(col)); }
    std::string text(const char16_t* col) const { return ProtoA2U::app2net(m_set->getString(id(col))); }
    std::string blob(const char16_t* col) const { return m_set->getBlob(id(col)); }

private:
    comptr<Data::IFieldSet> m_set;
};

// Names both row tables and field sets, so a user of this list has to try both ways of opening a
// container.
const char16_t* const kContainers[] = {u"tblLoginUInfo",     u"tblOptSpIpInfo", u"tblLoginSList",
                                       u"tblLoginGuild",     u"tblLoginQList",  u"tblLoginLeaveList",
                                       u"tblLoginApplyList", u"tblLoginIpList", u"tblLoginInsideSessList"};

}  // namespace

using StoreLifecycle = ModuleTest;

TEST_F(StoreLifecycle, LoginCreatesEveryContainerAndCopiesTheSession) {
    host.loginState(5);
    auto db = Data::queryDatabase(1001);
    ASSERT_TRUE(db);
    for (const char16_t* name : kContainers) {
        SCOPED_TRACE(ProtoA2U::app2net(name));
        // A name opens either as a table or as a field set, and one non-null result is enough to
        // prove the container is there.
        bool present = db->openTable(id(name)) || db->openFieldSet(id(name));
        EXPECT_TRUE(present);
    }
    // The server-ip table is opened but never created by the module.
    EXPECT_FALSE(db->openTable(id(u"tblSpIpList")));

    UInfoReader u(1001);
    EXPECT_EQ(u.dword(u"dwUid"), 1001u);
    EXPECT_EQ(u.text(u"strUdb"), "alice");
    // Lowest byte first, 0x0100007F is 7F 00 00 01, the address 127.0.0.1.
    EXPECT_EQ(u.dword(u"dwWANIp"), 0x0100007Fu);
    // The length 3 is given because the cookie holds a zero byte; built from the bare literal, the
    // expected string would end after its first byte.
    EXPECT_EQ(u.blob(u"blobCookie"), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(u.text(u"strPasswd"), "s3cret-credential");
    EXPECT_EQ(u.text(u"strClientVersion"), "3.9.1");
    EXPECT_TRUE(context().store()->created());
    // The password is stored but must not reach the log; searching for its first part also catches
    // a line that shows only a piece of it.
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(StoreLifecycle, SessionValuesThatAreSkippedOrWritten) {
    struct Case {
        const char* label;
        uint32_t uid;
        std::string udb;
        uint32_t wanIp;
        uint32_t expectUid;
        std::string expectUdb;
    } cases[] = {
        {"ordinary", 1001, "alice", 5, 1001, "alice"},
        {"empty account name keeps the old one", 1001, "", 0, 1001, "preset"},
        {"uid of all ones is not written", 0xFFFFFFFFu, "bob", 0, 7, "bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.uid = c.uid;
        host.udb = c.udb;
        host.wanIp = c.wanIp;
        // Another component created the database first: it is used, not replaced.
        Data::dropDatabase(c.uid);
        auto db = Data::createDatabase(c.uid);
        ASSERT_TRUE(db);
        // The template is loaded here so that the record exists before login and can hold preset
        // values. A value that login skips then shows up as the preset: in the last case the uid
        // column stays 7.
        ASSERT_NE(db->loadDataTemplateFromRes(u"LOGINTABLE"), 0);
        auto set = db->openFieldSet(id(u"tblLoginUInfo"));
        set->setDword(id(u"dwUid"), 7);
        set->setString(id(u"strUdb"), u"preset");
        set->setDword(id(u"dwWANIp"), 99);

        host.loginState(5);
        // Comparing pointers shows that login kept this very database; an equal but newly made one
        // would fail.
        EXPECT_EQ(Data::queryDatabase(c.uid).get(), db.get());
        UInfoReader u(c.uid);
        EXPECT_EQ(u.dword(u"dwUid"), c.expectUid);
        EXPECT_EQ(u.text(u"strUdb"), c.expectUdb);
        EXPECT_EQ(u.dword(u"dwWANIp"), c.wanIp);  // written also when 0
        // The logout also clears the way for the next case, as the first two share uid 1001.
        host.loginState(12);
        EXPECT_FALSE(Data::queryDatabase(c.uid));
    }
}

TEST_F(StoreLifecycle, SecondLoginReusesTheStoreAndReloadsTheSession) {
    host.loginState(5);
    log.clear();
    host.udb = "alice2";
    host.loginState(5);
    // The log was cleared after the first login, so the single line belongs to the second one,
    // which still passes through createTables and reads the changed account name.
    EXPECT_EQ(log.textsStartingWith("[login] LInfoDCHelper::createTables").size(), 1u);
    EXPECT_EQ(log.textsStartingWith("[login] LInfoDCHelper::createTables")[0],
              "[login] LInfoDCHelper::createTables, createDatabase, m_bCreated=true.");
    EXPECT_EQ(UInfoReader(1001).text(u"strUdb"), "alice2");
}

TEST_F(StoreLifecycle, LogoutDropsTheDatabaseAndLoginStartsClean) {
    host.loginState(5);
    UInfoReader(1001);
    // The 55 marks the first session's record. Reading 0 after the next login proves that the
    // record was made anew and not carried over.
    context().store()->setImid(55);
    host.loginState(12);
    EXPECT_FALSE(Data::queryDatabase(1001));
    EXPECT_FALSE(context().store()->created());
    host.loginState(5);
    ASSERT_TRUE(UInfoReader(1001).exists());
    EXPECT_EQ(UInfoReader(1001).dword(u"dwImid"), 0u);
}

TEST_F(StoreLifecycle, LogoutBeforeLoginAndOtherStatesDoNothing) {
    host.loginState(12);
    host.loginState(7);
    EXPECT_FALSE(Data::queryDatabase(1001));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(host.sent.empty());
    // The uid is read for every state, before the state is looked at.
    int uidReads = 0;
    // The comparison adds 1 for a read of property 102 and 0 for other keys, so the two states
    // sent above must give 2.
    for (int k : host.propertyReads) uidReads += k == 102;
    EXPECT_EQ(uidReads, 2);
}

TEST_F(StoreLifecycle, StatesOtherThanLoginAndLogoutChangeNothingInASession) {
    host.loginState(5);
    // Login may leave tasks scheduled, so the later checks compare with this count instead of with
    // zero.
    const std::size_t scheduled = host.thread().scheduledCount();
    auto db = Data::queryDatabase(1001);
    ASSERT_TRUE(db);
    host.clearRecords();
    log.clear();
    // Includes the direct neighbours of 5 and 12, and 0x10005, whose low 16 bits are 5: a state
    // cut to 16 bits would be taken for a login.
    for (uint32_t state : {0u, 1u, 4u, 6u, 7u, 11u, 13u, 105u, 0x10005u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        host.loginState(state);
        EXPECT_EQ(Data::queryDatabase(1001).get(), db.get());
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(host.events.empty());
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(host.thread().scheduledCount(), scheduled);
    }
    EXPECT_TRUE(UInfoReader(1001).exists());
}

TEST_F(StoreLifecycle, TemplateThatCannotBeLoadedLeavesOnlyTheDatabase) {
    // Takes the template away so that loading fails after the database has been made. It is
    // registered again further down, before the second login needs it.
    Data::unregisterResource(u"DATATEMPLATE", u"LOGINTABLE", kLoginTableTemplate);
    host.loginState(5);
    EXPECT_EQ(log.textsStartingWith("[login] LInfoDCHelper"),
              (std::vector<std::string>{"[login] LInfoDCHelper::createTables, loadDataTemplateFromRes failed."}));
    EXPECT_FALSE(context().store()->created());
    // The failure is not rolled back: the database remains without its record, and created() stays
    // false so that a later login tries again.
    EXPECT_TRUE(Data::queryDatabase(1001));
    EXPECT_FALSE(UInfoReader(1001).exists());
    log.clear();
    // With no record to write to, the setter logs one line and returns.
    context().store()->setImid(3);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] LInfoDCHelper::setImid, m_pUinfoTable == NULL."}));

    // Once the template is back, the next login finds the database and goes on.
    Data::registerResource(u"DATATEMPLATE", u"LOGINTABLE", kLoginTableTemplate, kLoginTableTemplateSize);
    host.loginState(5);
    EXPECT_TRUE(context().store()->created());
    EXPECT_EQ(UInfoReader(1001).dword(u"dwUid"), 1001u);
}

TEST_F(StoreLifecycle, HasDatabaseAsksWithoutCreating) {
    EXPECT_FALSE(context().store()->hasDatabase(4242));
    // Would find a database if the question just asked had created one as a side effect.
    EXPECT_FALSE(Data::queryDatabase(4242));
    auto other = Data::createDatabase(4242);
    EXPECT_TRUE(context().store()->hasDatabase(4242));
    Data::dropDatabase(4242);
}
