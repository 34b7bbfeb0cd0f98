/*
 * Exercises the setters that write the user-info record, each reached directly on the store,
 * through a host event with login facts, or through a request from the user interface. SetUp logs
 * in and opens the record, and the tests then preset columns, call a setter and compare both the
 * columns and the log. The rules differ by value: some are written even when zero or empty, others
 * are skipped and keep the old content. After a logout the record is gone and the setters must get
 * by with logging.
 */
#include <gtest/gtest.h>

#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoRequests.h"
#include "module/ModuleFixture.h"
#include "protocomm/ProtoA2U.h"
#include "sox/PropSet.h"
#include "store/LInfoDCHelper.h"

namespace {

// Gives null when the uid has no database, so callers must test the result before using it.
comptr<Data::IFieldSet> uinfo(uint32_t uid) {
    auto db = Data::queryDatabase(uid);
    return db ? db->openFieldSet(insert_name_id(u"tblLoginUInfo")) : comptr<Data::IFieldSet>();
}

}  // namespace

class UInfoSetters : public ModuleTest {
protected:
    // The base set-up has to come first, as it prepares the host used here. Login writes log lines
    // and host records of its own, so both are cleared last and a test sees just what it causes
    // itself.
    void SetUp() override {
        ModuleTest::SetUp();
        host.loginState(5);
        set = uinfo(1001);
        ASSERT_TRUE(set);
        host.clearRecords();
        log.clear();
    }
    LInfoDCHelper& store() { return *context().store(); }
    // Opened once after the login; a test that logs out has to ask the database again instead of
    // relying on it.
    comptr<Data::IFieldSet> set;
};

TEST_F(UInfoSetters, LoginFactsCallTheSettersInOrderWithTheirRules) {
    LInfoHostLoginFacts facts;
    facts.wanIp = 0x0403020A;  // 10.2.3.4 in memory order
    facts.mlinkdIp = 0;
    facts.ispType = 0;
    facts.areaType = 6;
    facts.cookie = "";
    facts.passwd = "new-credential";
    facts.udb = "";
    facts.ticket = std::string("T\x00K", 3);
    facts.clientVersion = "";
    // The presets make skipping and writing distinguishable: 77 must survive an address of 0,
    // while 9 must be replaced by an ISP type of 0.
    set->setDword(col(u"dwMLinkdIp"), 77);
    set->setDword(col(u"dwIspType"), 9);
    host.deliverHostEvent(&facts);

    // The exact list fixes the order of the calls and also shows that area type, cookie, password,
    // ticket and client version are stored without a log line.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "[login] LInfoDCHelper::setIspType, isp= 0",
                               "[login] LInfoDCHelper::setUdb, udb= ",
                               "[login] LInfoDCHelper::setWlanI, ip =  10.2.3.4",
                               "[login] LInfoDCHelper::setMLinkdIp, ip =  0",
                           }));
    EXPECT_EQ(set->getDword(col(u"dwIspType")), 0u);  // written also when 0
    EXPECT_EQ(set->getDword(col(u"dwAreaType")), 6u);
    EXPECT_EQ(set->getBlob(col(u"blobCookie")), "");  // written also when empty
    EXPECT_EQ(ProtoA2U::app2net(set->getString(col(u"strPasswd"))), "new-credential");
    EXPECT_EQ(ProtoA2U::app2net(set->getString(col(u"strUdb"))), "alice");  // empty is skipped
    EXPECT_EQ(set->getBlob(col(u"blobTicket")), std::string("T\x00K", 3));
    EXPECT_EQ(set->getString(col(u"strClientVersion")), u"");
    EXPECT_EQ(set->getDword(col(u"dwWANIp")), 0x0403020Au);
    EXPECT_EQ(set->getDword(col(u"dwMLinkdIp")), 77u);  // 0 is skipped
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("credential"), std::string::npos);
}

TEST_F(UInfoSetters, AddressesOfZeroAreSkippedOthersWritten) {
    store().setWlanI(0);
    store().setMLinkdIp(0);
    EXPECT_EQ(set->getDword(col(u"dwWANIp")), 0x0100007Fu);
    EXPECT_EQ(set->getDword(col(u"dwMLinkdIp")), 0u);
    store().setMLinkdIp(3232235777u);
    EXPECT_EQ(set->getDword(col(u"dwMLinkdIp")), 3232235777u);
    // The two setters print differently: setWlanI as a dotted address, setMLinkdIp as a plain
    // decimal number.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] LInfoDCHelper::setWlanI, ip =  0.0.0.0",
                                                     "[login] LInfoDCHelper::setMLinkdIp, ip =  0",
                                                     "[login] LInfoDCHelper::setMLinkdIp, ip =  3232235777"}));
}

TEST_F(UInfoSetters, EachWriteIsOneBatchForReaders) {
    std::vector<Data::ChangeNotice> notices;
    auto sub = set->subscribe([&](const Data::ChangeNotice& n) { notices.push_back(n); });
    store().setImid(5);
    store().setCookie("c");
    PropSet props;
    props.set(2, "nick");
    props.set(5, "1");
    store().setUInfo(1001, props);
    set->unsubscribe(sub);
    // Three calls give three notices, although setUInfo alone changes several columns. Writing
    // those one by one outside a batch would let a subscriber see a half-updated profile.
    EXPECT_EQ(notices.size(), 3u);
    for (const auto& n : notices) EXPECT_EQ(n.kind, Data::ChangeNotice::Kind::FieldSetBatch);
}

TEST_F(UInfoSetters, ImidFromTheUserInterface) {
    LInfoReqSetImid r;
    r.imid = 123456;
    // Enters through the module's request handler, not the store, and ends in the record: nothing
    // is sent and nothing logged.
    module->onRequest(&r);
    EXPECT_EQ(set->getDword(col(u"dwImid")), 123456u);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UInfoSetters, ProfileKeysAndTheirReadings) {
    // Numbers are read from the leading digits: "12abc" gives 12, an empty text 0, and 4294967296,
    // which is 2^32, wraps to 0 in 32 bits. The validate flag is inverted: "0" and "x1" both read
    // as 0 and give true, "7z" reads as 7 and gives false.
    struct Case {
        const char* label;
        uint16_t key;
        std::string value;
        const char16_t* column;
        uint32_t number;  // for number and flag columns
        bool isFlag;
    } cases[] = {
        {"sex digits then letters", 5, "12abc", u"dwSex", 12, false},
        {"sex empty", 5, "", u"dwSex", 0, false},
        {"sex 2^32 wraps", 5, "4294967296", u"dwSex", 0, false},
        {"imid", 59, "987", u"dwImid", 987, false},
        {"birthday", 3, "19900101", u"dwBirthday", 19900101, false},
        {"area", 8, "86", u"dwArea", 86, false},
        {"province", 9, "44", u"dwProvince", 44, false},
        {"city", 10, "3", u"dwCity", 3, false},
        {"update time", 50, "1700000000", u"dwUpdateTime", 1700000000, false},
        {"update ip", 51, "16777343", u"dwUpdateIp", 16777343, false},
        {"user jf", 53, "42", u"dwUserJF", 42, false},
        {"validate zero means validated", 11, "0", u"bValidate", 1, true},
        {"validate letter reads as zero", 11, "x1", u"bValidate", 1, true},
        {"validate nonzero", 11, "7z", u"bValidate", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both presets differ from what is expected, 999 from all the numbers in the table and the
        // flag by negation, so a write that did not happen cannot pass.
        set->setDword(col(c.column), 999);
        set->setBool(col(c.column), !c.number);
        PropSet props;
        props.set(c.key, c.value);
        store().setUInfo(1001, props);
        if (c.isFlag)
            EXPECT_EQ(set->getBool(col(c.column)), c.number != 0);
        else
            EXPECT_EQ(set->getDword(col(c.column)), c.number);
    }
}

TEST_F(UInfoSetters, ProfileTextsUidAndAbsentKeys) {
    // The property set below has no entry for the sign or the sex, so these two values must still
    // be there afterwards: an absent key leaves its column alone.
    set->setString(col(u"strSign"), u"old sign");
    set->setDword(col(u"dwSex"), 2);
    host.udb = "";  // the account name is written even when empty
    PropSet props;
    props.set(2, "\xE5\xB0\x8F\xE6\x98\x8E");  // nick in UTF-8
    props.set(7, "resume");
    props.set(99, "ignored");
    store().setUInfo(4242, props);
    // The uid column takes the argument 4242 even though the record lives in the database of uid
    // 1001.
    EXPECT_EQ(set->getDword(col(u"dwUid")), 4242u);
    EXPECT_EQ(set->getString(col(u"strUdb")), u"");
    // The six UTF-8 bytes become two UTF-16 units: E5 B0 8F is U+5C0F and E6 98 8E is U+660E.
    EXPECT_EQ(set->getString(col(u"strNick")), u"\u5C0F\u660E");
    EXPECT_EQ(set->getString(col(u"strResume")), u"resume");
    EXPECT_EQ(set->getString(col(u"strSign")), u"old sign");
    EXPECT_EQ(set->getDword(col(u"dwSex")), 2u);
}

TEST_F(UInfoSetters, WithoutAStoreOnlyTheLogLinesRemain) {
    // Logout takes the record away from the store, and the log is cleared so that only the calls
    // below count.
    host.loginState(12);
    log.clear();
    LInfoHostLoginFacts facts;
    facts.udb = "bob";
    facts.wanIp = 1;
    facts.mlinkdIp = 2;
    facts.ispType = 3;
    host.deliverHostEvent(&facts);
    PropSet props;
    store().setUInfo(1001, props);
    store().setImid(1);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "[login] LInfoDCHelper::setIspType, isp= 3",
                               "[login] LInfoDCHelper::setUdb, udb= bob",
                               "[login] LInfoDCHelper::setWlanI, ip =  1.0.0.0",
                               "[login] LInfoDCHelper::setMLinkdIp, ip =  2",
                               "[login] LInfoDCHelper::setUInfo, m_pUinfoTable == NULL.",
                               "[login] LInfoDCHelper::setImid, m_pUinfoTable == NULL.",
                           }));
    // None of the setters may bring the dropped database back.
    EXPECT_FALSE(Data::queryDatabase(1001));
}
