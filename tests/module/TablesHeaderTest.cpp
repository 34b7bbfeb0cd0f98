// logininfo/Tables.h, generated from the table template, against a database
// made from that template: every container and column it names exists with
// the kind and type it states, in the template's order; and its titles and
// named codes, against the template read by pugixml.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fmbase/data/Database.h"
#include "fmbase/data/ITableWriter.h"
#include "logininfo/Tables.h"
#include "protocomm/ProtoA2U.h"

namespace t = logininfo::tables;

namespace {

// Each caller passes an id of its own, 990001 or 990002, so the tests never share a database, and
// drops that id at its end. The load is checked with EXPECT because a function that returns a
// value cannot use ASSERT: a failed load is recorded and the caller carries on with what it got.
comptr<Data::IDatabase> databaseFromTemplate(uint32_t id) {
    std::ifstream in(LINFO_TEMPLATE_PATH, std::ios::binary);
    std::stringstream xml;
    xml << in.rdbuf();
    auto db = Data::createDatabase(id);
    // str() returns a temporary, so a named copy keeps data() and size() describing one live
    // buffer for the whole call.
    const std::string text = xml.str();
    EXPECT_NE(db->loadDataTemplate(text.data(), text.size()), 0);
    return db;
}

// Returns void so that ASSERT_TRUE can leave early. That ends the check of this container alone,
// and the caller's fold still goes on to the next one.
template <class Container>
void checkContainer(Data::IDatabase& db) {
    SCOPED_TRACE(std::string(Container::name.begin(), Container::name.end()));
    std::vector<NameId> declared;
    for (auto column : Container::columns) declared.push_back(insert_name_id(column));
    // Comparing whole vectors catches a missing, an added and a reordered column in one step.
    EXPECT_EQ(db.columns(Container::id()), declared);
    // The branch not taken is discarded when compiling, so a container that is no table needs no
    // indexColumn member.
    if constexpr (Container::kind == t::Kind::Table) {
        auto table = db.createTable(Container::id());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->indexColumn(), insert_name_id(Container::indexColumn));
        // A name must answer to one kind only: a table does not open as a field set, and below a
        // field set cannot be created as a table.
        EXPECT_FALSE(db.openFieldSet(Container::id()));
    } else {
        EXPECT_TRUE(db.openFieldSet(Container::id()));
        EXPECT_FALSE(db.createTable(Container::id()));
    }
}

TEST(TablesHeader, EveryContainerAndColumnIsTheTemplatesInItsOrder) {
    auto db = databaseFromTemplate(990001);
    // The tuple's elements are passed just for their types. The comma fold runs the checks one
    // after another in the order of t::All.
    std::apply([&](auto... containers) { (checkContainer<decltype(containers)>(*db), ...); }, t::All{});
    // The check above walks the header's list and cannot notice a container that only the template
    // has. The totals close that gap: 8 tables and 2 field sets make up the 10 types.
    EXPECT_EQ(std::tuple_size_v<t::All>, 10u);
    EXPECT_EQ(db->tables().size(), 8u);
    EXPECT_EQ(db->fieldSets().size(), 2u);
    // The labels and named codes in the template make no columns.
    std::size_t columns = 0;
    for (NameId c : db->tables()) columns += db->columns(c).size();
    for (NameId c : db->fieldSets()) columns += db->columns(c).size();
    EXPECT_EQ(columns, 84u);
    Data::dropDatabase(990001);
}

TEST(TablesHeader, ColumnsReadAtTheirOwnType) {
    auto db = databaseFromTemplate(990002);
    auto table = db->createTable(t::SList::id());
    ASSERT_TRUE(table);
    auto writer = table->getWriter();
    writer->lock();
    // The row key is also the value of the index column: dwSid is never set here, yet it reads
    // back as 100 below.
    auto row = writer->addRow(Data::RowKey{100});
    row->setString(t::SList::strName.id(), u"Lobby");
    row->setDword(t::SList::dwUsers.id(), 120);
    row->setBool(t::SList::bLimit.id(), true);
    writer->unlock();
    auto read = table->getRow(Data::RowKey{100});
    ASSERT_TRUE(read);
    // decltype does not evaluate its operand, so these lines fix the types when compiling and read
    // nothing from the row.
    static_assert(std::is_same_v<decltype(t::SList::strName.get(*read)), std::u16string>);
    static_assert(std::is_same_v<decltype(t::SList::dwUsers)::value_type, uint32_t>);
    static_assert(std::is_same_v<decltype(t::UInfo::blobCookie)::value_type, t::Blob>);
    static_assert(std::is_same_v<decltype(t::IpList::btProxyType)::value_type, uint8_t>);
    static_assert(std::is_same_v<decltype(t::InsideSessList::dw64JoinStartPCounter)::value_type, uint64_t>);
    EXPECT_EQ(t::SList::strName.get(*read), u"Lobby");
    EXPECT_EQ(t::SList::dwUsers.get(*read), 120u);
    EXPECT_TRUE(t::SList::bLimit.get(*read));
    EXPECT_EQ(t::SList::dwSid.get(*read), 100u);

    auto info = db->openFieldSet(t::UInfo::id());
    ASSERT_TRUE(info);
    // The length is passed explicitly because the value has a zero byte in the middle. Treated as
    // a C string it would end after one byte instead of three.
    info->setBlob(t::UInfo::blobCookie.id(), "\x01\x00\x02", 3);
    info->setDword(t::UInfo::dwUid.id(), 1001);
    EXPECT_EQ(t::UInfo::blobCookie.get(*info), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(t::UInfo::dwUid.get(*info), 1001u);
    Data::dropDatabase(990002);
}

// The header's text is UTF-16 and pugixml returns char strings, so the header's side is converted
// before comparing.
std::string utf8(std::u16string_view text) { return ProtoA2U::app2net(text); }

// Container's title, its columns' titles and named codes, as the template
// has them: the title attributes, and each column's value children (code,
// name) in order.
template <class Container>
void checkLabels(const pugi::xml_node& tables) {
    const std::string name = utf8(Container::name);
    SCOPED_TRACE(name);
    pugi::xml_node node = tables.find_child_by_attribute("name", name.c_str());
    ASSERT_TRUE(node);
    EXPECT_EQ(utf8(Container::title), node.attribute("title").value());
    // The three lists run in parallel, so the single index k below may be used on each of them.
    static_assert(Container::titles.size() == Container::columns.size());
    static_assert(Container::columnValues.size() == Container::columns.size());
    std::size_t k = 0;
    for (pugi::xml_node col : node.children("col")) {
        // Stops before k runs past the lists when the template has more columns than the header.
        // The count after the loop catches the opposite case, too few.
        ASSERT_LT(k, Container::columns.size());
        SCOPED_TRACE(col.attribute("name").value());
        EXPECT_EQ(utf8(Container::columns[k]), col.attribute("name").value());
        // pugixml gives an empty string for an absent attribute, so a column without a title
        // matches an empty title in the header.
        EXPECT_EQ(utf8(Container::titles[k]), col.attribute("title").value());
        std::vector<std::pair<uint32_t, std::string>> declared;
        for (pugi::xml_node v : col.children("value"))
            declared.emplace_back(v.attribute("code").as_uint(), v.attribute("name").value());
        std::vector<std::pair<uint32_t, std::string>> named;
        for (const t::ValueName& v : Container::columnValues[k]) named.emplace_back(v.code, utf8(v.name));
        // Order and repeats count as well as content, since both sides are vectors in the order
        // they were listed.
        EXPECT_EQ(named, declared);
        ++k;
    }
    EXPECT_EQ(k, Container::columns.size());
}

TEST(TablesHeader, TitlesAndNamedCodesAreTheTemplates) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(LINFO_TEMPLATE_PATH));
    pugi::xml_node tables = doc.child("tables");
    std::apply([&](auto... containers) { (checkLabels<decltype(containers)>(tables), ...); }, t::All{});
}

// A user interface labels a column and its codes when compiling.
static_assert(t::SList::title == u"Favourite channels");
static_assert(t::SList::dwCollectedType.title == u"Collected as");
static_assert(t::QList::dwTid.title == u"Sub-channel" && t::QList::dwTid.valueName(0) == u"Whole channel");
static_assert(t::QList::dwTid.valueName(1).empty(), "a code the template does not name has no name");
static_assert(t::SList::dwPid.valueName(0) == u"Top level" && t::Guild::dwPid.valueName(0) == u"Top level");
static_assert(t::SList::dwCollectedType.values.empty(), "an open code lists no values");
static_assert(t::UInfo::strNick.values.empty());

// The indexes are the columns' positions in their container, counted from 0, so titles[2] belongs
// to the third column. Inserting a column before one of these in the template shifts its number
// here.
TEST(TablesHeader, ColumnMembersAgreeWithTheContainersLists) {
    struct Case {
        std::u16string_view title;
        std::span<const t::ValueName> values;
        std::u16string_view listedTitle;
        std::span<const t::ValueName> listedValues;
    } cases[] = {
        {t::SList::dwPid.title, t::SList::dwPid.values, t::SList::titles[2], t::SList::columnValues[2]},
        {t::SList::dwCollectedType.title, t::SList::dwCollectedType.values, t::SList::titles[12],
         t::SList::columnValues[12]},
        {t::Guild::dwPid.title, t::Guild::dwPid.values, t::Guild::titles[2], t::Guild::columnValues[2]},
        {t::QList::dwTid.title, t::QList::dwTid.values, t::QList::titles[2], t::QList::columnValues[2]},
        {t::UInfo::dwMLinkdIp.title, t::UInfo::dwMLinkdIp.values, t::UInfo::titles[22], t::UInfo::columnValues[22]},
        {t::SpIpList::dwScore.title, t::SpIpList::dwScore.values, t::SpIpList::titles[1], t::SpIpList::columnValues[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.title));
        EXPECT_EQ(c.title, c.listedTitle);
        // Compares addresses, not elements: the column member and the container's list must view
        // the same array rather than two equal copies.
        EXPECT_EQ(c.values.data(), c.listedValues.data());
        EXPECT_EQ(c.values.size(), c.listedValues.size());
    }
    // Makes sure that the loop compared at least one list with something in it, as
    // dwCollectedType's is empty.
    EXPECT_EQ(t::QList::dwTid.values.size(), 1u);
}

}  // namespace
