// The store's names and rows as the table template declares them: the
// registered ids are the template's names, the database lists its containers
// in the order they were registered, and every column of a list's row holds
// the member of the entry that its binding names (each entry with a value of
// its own in every member, so that a column bound to another member shows).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "fmbase/NameId.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/Database.h"
#include "logininfo/Tables.h"
#include "module/ModuleFixture.h"
#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "protocol/LInfoUserMessages.h"
#include "store/LInfoDCHelper.h"
#include "store/LInfoNames.h"

namespace names = linfo::names;
namespace t = logininfo::tables;

namespace {

std::string narrow(std::u16string_view text) { return ProtoA2U::app2net(std::u16string(text)); }

template <class C>
void expectContainerId() {
    EXPECT_EQ(narrow(name_of_id(names::container<C>())), narrow(C::name));
}

template <class C>
void expectColumnIds() {
    SCOPED_TRACE(narrow(C::name));
    for (std::size_t k = 0; k < C::columns.size(); ++k) {
        EXPECT_EQ(narrow(name_of_id(names::column<C>(k))), narrow(C::columns[k])) << "column " << k;
    }
}

// A column's expected value: a dword, a flag or a text.
using Value = std::variant<uint32_t, bool, std::string>;
struct Expected {
    const char16_t* column;
    Value value;
};

// A subscription to a table's notices, ended on every way out.
class Notices {
public:
    explicit Notices(comptr<Data::ITable> table) : m_table(std::move(table)) {
        m_id = m_table->subscribe([this](const Data::ChangeNotice& n) { seen.push_back(n); });
    }
    ~Notices() { m_table->unsubscribe(m_id); }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;
    std::vector<Data::ChangeNotice> seen;

private:
    comptr<Data::ITable> m_table;
    Data::SubscriptionId m_id = 0;
};

std::vector<std::string> containerNames(const std::vector<NameId>& ids) {
    std::vector<std::string> out;
    for (NameId id : ids) out.push_back(narrow(name_of_id(id)));
    return out;
}

}  // namespace

TEST(StoreNames, EveryRegisteredIdIsTheTemplatesName) {
    std::apply([](auto... c) { (expectContainerId<decltype(c)>(), ...); }, names::Containers{});
    std::apply([](auto... c) { (expectColumnIds<decltype(c)>(), ...); }, names::Addressed{});
}

class StoreRows : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        login();
    }

    // Every column of the row of `sid` in `table` against its value.
    void expectRow(const char16_t* tableName, uint32_t sid, const std::vector<Expected>& columns) {
        SCOPED_TRACE(narrow(tableName));
        auto r = row(tableName, sid);
        ASSERT_TRUE(r) << "no row of sid " << sid;
        for (const Expected& e : columns) {
            SCOPED_TRACE(narrow(e.column));
            if (const auto* number = std::get_if<uint32_t>(&e.value)) {
                EXPECT_EQ(r->getDword(col(e.column)), *number);
            } else if (const auto* flag = std::get_if<bool>(&e.value)) {
                EXPECT_EQ(r->getBool(col(e.column)), *flag);
            } else {
                EXPECT_EQ(text(r, e.column), std::get<std::string>(e.value));
            }
        }
    }
};

// The account database lists its tables, and its field sets, in the order of
// their ids: the order the store registers their names in (the tables it
// creates at login; tblSpIpList is only opened).
TEST_F(StoreRows, TheDatabaseListsTheContainersInTheOrderTheStoreRegistersThem) {
    auto db = Data::queryDatabase(host.uid);
    ASSERT_TRUE(db);
    EXPECT_EQ(containerNames(db->tables()),
              (std::vector<std::string>{"tblLoginSList", "tblLoginGuild", "tblLoginQList", "tblLoginLeaveList",
                                        "tblLoginApplyList", "tblLoginIpList", "tblLoginInsideSessList"}));
    EXPECT_EQ(containerNames(db->fieldSets()), (std::vector<std::string>{"tblLoginUInfo", "tblOptSpIpInfo"}));
}

TEST_F(StoreRows, AFavouriteAndAGuildHoldEveryMemberInItsColumn) {
    PSListItem f;
    f.sid = 0x10;
    f.asid = 0x11;
    f.pid = 0x12;
    f.users = 0x13;
    f.name = "fav";
    f.owner = 0x14;
    f.type = 0x15;
    f.limit = true;
    f.isPublic = false;
    f.logoIndex = 0x16;
    f.custLogoUrl = "logo";
    f.remark = "remark";
    f.collectedType = 0x17;
    PSyncSListRes favourites;
    favourites.list = {f};
    respond(4870, favourites);
    const std::vector<Expected> favourite = {
        {u"dwSid", 0x10u},           {u"dwAsid", 0x11u},      {u"dwPid", 0x12u},           {u"dwUsers", 0x13u},
        {u"strName", "fav"},         {u"dwOwner", 0x14u},     {u"dwType", 0x15u},          {u"bLimit", true},
        {u"bPublic", false},         {u"dwLogoIndex", 0x16u}, {u"strCustLogoUrl", "logo"}, {u"strRemark", "remark"},
        {u"dwCollectedType", 0x17u},
    };
    expectRow(u"tblLoginSList", 0x10, favourite);

    // The decoded list goes through the same bindings.
    f.sid = 0x30;
    context().store()->addSList(std::vector<PSListItem>{f});
    std::vector<Expected> again = favourite;
    again[0].value = 0x30u;
    expectRow(u"tblLoginSList", 0x30, again);

    PGuildItem g;
    g.sid = 0x20;
    g.asid = 0x21;
    g.pid = 0x22;
    g.users = 0x23;
    g.name = "guild";
    g.owner = 0x24;
    g.type = 0x25;
    g.limit = false;
    g.isPublic = true;
    g.settle = true;
    g.sex = 0x26;
    g.logoIndex = 0x27;
    g.custLogoUrl = "glogo";
    g.roler = 0x28;
    PSyncMListRes guilds;
    guilds.list = {g};
    respond(2567, guilds);
    expectRow(u"tblLoginGuild", 0x20,
              {
                  {u"dwSid", 0x20u},
                  {u"dwAsid", 0x21u},
                  {u"dwPid", 0x22u},
                  {u"dwUsers", 0x23u},
                  {u"strName", "guild"},
                  {u"dwOwner", 0x24u},
                  {u"dwType", 0x25u},
                  {u"bLimit", false},
                  {u"bPublic", true},
                  {u"bSettle", true},
                  {u"dwSex", 0x26u},
                  {u"dwRoler", 0x28u},
                  {u"dwLogoIndex", 0x27u},
                  {u"strCustLogoUrl", "glogo"},
              });
}

TEST_F(StoreRows, TheOtherListsHoldEveryMemberInItsColumn) {
    LInfoDCHelper& store = *context().store();

    PAddSess added;
    added.sid = 0x40;
    added.asid = 0x41;
    added.pid = 0x42;
    added.name = "added";
    added.owner = 0x43;
    added.limit = true;
    added.collectedType = 0x44;
    store.addSList(added);
    expectRow(u"tblLoginSList", 0x40,
              {{u"dwAsid", 0x41u},
               {u"dwPid", 0x42u},
               {u"strName", "added"},
               {u"dwOwner", 0x43u},
               {u"bLimit", true},
               {u"dwCollectedType", 0x44u}});

    PQListItem quick;
    quick.sid = 0x50;
    quick.asid = 0x51;
    quick.tid = 0x52;
    quick.name = "quick";
    store.syncQList({quick});
    const std::vector<Expected> quickRow = {
        {u"dwSid", 0x50u}, {u"dwAsid", 0x51u}, {u"dwTid", 0x52u}, {u"strName", "quick"}};
    expectRow(u"tblLoginQList", 0x50, quickRow);
    quick.sid = 0x58;
    store.addQList(quick);
    std::vector<Expected> addedQuick = quickRow;
    addedQuick[0].value = 0x58u;
    expectRow(u"tblLoginQList", 0x58, addedQuick);

    PLeaveItem left;
    left.name = "left";
    left.sid = 0x60;
    left.asid = 0x61;
    left.jifen = 0x62;
    left.leaveTime = 0x63;
    left.clearJifenTime = 0x64;
    left.adminName = "admin";
    left.leaveOpUid = 0x65;
    left.roler = 0x66;
    store.setLeaveList({left});
    expectRow(u"tblLoginLeaveList", 0x60,
              {{u"dwSid", 0x60u},
               {u"dwAsid", 0x61u},
               {u"strName", "left"},
               {u"dwRoler", 0x66u},
               {u"dwJifen", 0x62u},
               {u"dwLeaveTime", 0x63u},
               {u"dwClearJifenTime", 0x64u},
               {u"strAdminName", "admin"},
               {u"dwLeaveOpUid", 0x65u}});

    ApplyItem apply;
    apply.sid = "112";
    apply.asid = " -1";
    apply.name = "applied";
    apply.reason = "because";
    store.setApplyList({apply});
    expectRow(u"tblLoginApplyList", 112,
              {{u"dwSid", 112u}, {u"dwAsid", 0xFFFFFFFFu}, {u"strName", "applied"}, {u"strReason", "because"}});
}

// A quick-list row that already holds its entry is not written again: the
// sync's notice counts only the rows that changed, column by column.
TEST_F(StoreRows, AQuickListSyncWritesOnlyTheRowsThatDiffer) {
    LInfoDCHelper& store = *context().store();
    auto entry = [](uint32_t sid, uint32_t asid, uint32_t tid, const char* name) {
        PQListItem q;
        q.sid = sid;
        q.asid = asid;
        q.tid = tid;
        q.name = name;
        return q;
    };
    store.syncQList({entry(1, 10, 100, "a"), entry(2, 20, 200, "b"), entry(3, 30, 300, "c"), entry(4, 40, 400, "d")});
    Notices notices(table(u"tblLoginQList"));
    // Each of rows 2 to 4 differs in one column, in each of its three.
    store.syncQList({entry(1, 10, 100, "a"), entry(2, 21, 200, "b"), entry(3, 30, 301, "c"), entry(4, 40, 400, "e")});
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(notices.seen[0].changed, 3u);
    EXPECT_EQ(notices.seen[0].added + notices.seen[0].removed, 0u);
    // The same list again: no row differs, none is written, nothing is told.
    notices.seen.clear();
    store.syncQList({entry(1, 10, 100, "a"), entry(2, 21, 200, "b"), entry(3, 30, 301, "c"), entry(4, 40, 400, "e")});
    EXPECT_TRUE(notices.seen.empty());
}
