// logininfo/Tables.h, generated from the table template, against a database
// made from that template: every container and column it names exists with
// the kind and type it states, in the template's order.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fmbase/data/Database.h"
#include "fmbase/data/ITableWriter.h"
#include "logininfo/Tables.h"

namespace t = logininfo::tables;

namespace {

// Reads the template file as raw bytes and loads it by pointer and length. The check is an EXPECT
// because a fatal ASSERT needs a function returning void. The database stays registered under the
// id, so the caller has to drop it.
comptr<Data::IDatabase> databaseFromTemplate(uint32_t id) {
    std::ifstream in(LINFO_TEMPLATE_PATH, std::ios::binary);
    std::stringstream xml;
    xml << in.rdbuf();
    auto db = Data::createDatabase(id);
    const std::string text = xml.str();
    EXPECT_NE(db->loadDataTemplate(text.data(), text.size()), 0);
    return db;
}

// The branch is chosen at compile time, so a field set type need not declare an indexColumn: that
// code is not instantiated for it.
template <class Container>
void checkContainer(Data::IDatabase& db) {
    SCOPED_TRACE(std::string(Container::name.begin(), Container::name.end()));
    std::vector<NameId> declared;
    for (auto column : Container::columns) declared.push_back(insert_name_id(column));
    // Comparing whole vectors checks order and number too, so a column added to the template alone
    // is noticed.
    EXPECT_EQ(db.columns(Container::id()), declared);
    if constexpr (Container::kind == t::Kind::Table) {
        auto table = db.createTable(Container::id());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->indexColumn(), insert_name_id(Container::indexColumn));
        // A container has one kind only; opening it as the other must give null.
        EXPECT_FALSE(db.openFieldSet(Container::id()));
    } else {
        EXPECT_TRUE(db.openFieldSet(Container::id()));
        EXPECT_FALSE(db.createTable(Container::id()));
    }
}

TEST(TablesHeader, EveryContainerAndColumnIsTheTemplatesInItsOrder) {
    auto db = databaseFromTemplate(990001);
    // The tuple's elements serve only to carry their types. The fold over the comma operator runs
    // checkContainer for each type from left to right.
    std::apply([&](auto... containers) { (checkContainer<decltype(containers)>(*db), ...); }, t::All{});
    // The 10 declared containers must equal the database's 8 tables plus 2 field sets; otherwise a
    // container present only in the template would go unseen.
    EXPECT_EQ(std::tuple_size_v<t::All>, 10u);
    EXPECT_EQ(db->tables().size(), 8u);
    EXPECT_EQ(db->fieldSets().size(), 2u);
    Data::dropDatabase(990001);
}

TEST(TablesHeader, ColumnsReadAtTheirOwnType) {
    // Uses another id than the test above, so the two do not share a database.
    auto db = databaseFromTemplate(990002);
    auto table = db->createTable(t::SList::id());
    ASSERT_TRUE(table);
    auto writer = table->getWriter();
    writer->lock();
    // The key alone fills the index column: dwSid reads back as 100 below although no setter wrote
    // it.
    auto row = writer->addRow(Data::RowKey{100});
    row->setString(t::SList::strName.id(), u"Lobby");
    row->setDword(t::SList::dwUsers.id(), 120);
    row->setBool(t::SList::bLimit.id(), true);
    writer->unlock();
    auto read = table->getRow(Data::RowKey{100});
    ASSERT_TRUE(read);
    // These are checked by the compiler; the call to get inside decltype is not executed.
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
    info->setBlob(t::UInfo::blobCookie.id(), "\x01\x00\x02", 3);
    info->setDword(t::UInfo::dwUid.id(), 1001);
    EXPECT_EQ(t::UInfo::blobCookie.get(*info), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(t::UInfo::dwUid.get(*info), 1001u);
    Data::dropDatabase(990002);
}

}  // namespace
