/*
 * Checks how tables and field sets come into being, keep values and disappear within one database.
 * The loaded template decides which names can be made and of which kind, but creates nothing by
 * itself. Tables need createTable before openTable finds them, while openFieldSet makes its
 * container on first use. Removing a container unlists it and empties it, so a handle still held
 * stays usable but reads as empty. Each test gets a new database from the fixture, which is why
 * the container lists can be compared exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FmbaseTestSupport.h"

using fmtest::id;

class Containers : public fmtest::DatabaseTest {};

TEST_F(Containers, TablesExistOnceCreatedAndGoWithTheirData) {
    const NameId name = id(u"tblFriend");
    EXPECT_FALSE(db->openTable(name)) << "a loaded template creates nothing";
    EXPECT_TRUE(db->tables().empty());

    auto t = db->createTable(name);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name(), name);
    EXPECT_EQ(t->indexColumn(), id(u"dwId"));
    EXPECT_EQ(db->createTable(name).get(), t.get()) << "created once";
    EXPECT_EQ(db->openTable(name).get(), t.get());
    EXPECT_EQ(db->tables(), std::vector<NameId>{name});
    EXPECT_TRUE(db->fieldSets().empty());

    // Gives the table something to lose, so that the count of 0 read through the old handle after
    // removal means something.
    t->getWriter()->addRow(Data::RowKey{7});
    db->removeTable(name);
    EXPECT_FALSE(db->openTable(name));
    EXPECT_TRUE(db->tables().empty());
    EXPECT_EQ(t->getRows()->count(), 0u) << "the rows go with the table";
    db->removeTable(name);  // absent: no error

    auto again = db->createTable(name);
    ASSERT_TRUE(again);
    // The old handle is still held, so its address can't have been reused and a different pointer
    // proves a new object.
    EXPECT_NE(again.get(), t.get());
    EXPECT_EQ(again->getRows()->count(), 0u);
}

// Both calls are made for every row, so a table name is also tried as a field set and the other
// way round. A refused call returns null and leaves no container behind, as the two lists at the
// end confirm.
TEST_F(Containers, OnlyWhatTheTemplateDescribesCanBeMade) {
    struct Case {
        const char* label;
        const char16_t* name;
        bool table;
        bool fieldSet;
    } cases[] = {
        {"a table", u"tblGroup", true, false},
        {"a field set", u"fsUser", false, true},
        {"an unknown name", u"tblNotInTheTemplate", false, false},
        {"a column name", u"dwId", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(static_cast<bool>(db->createTable(id(c.name))), c.table);
        EXPECT_EQ(static_cast<bool>(db->openFieldSet(id(c.name))), c.fieldSet);
    }
    EXPECT_EQ(db->tables(), std::vector<NameId>{id(u"tblGroup")});
    EXPECT_EQ(db->fieldSets(), std::vector<NameId>{id(u"fsUser")});
}

// Unlike openTable, opening an absent field set creates it, so there is no separate create step
// and null means the template has no such field set.
TEST_F(Containers, FieldSetIsMadeOnFirstUseAndRemovedWithItsValues) {
    const NameId name = id(u"fsUser");
    auto set = db->openFieldSet(name);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->name(), name);
    EXPECT_EQ(db->openFieldSet(name).get(), set.get());
    set->setDword(id(u"dwUid"), 99);

    db->removeFieldSet(name);
    EXPECT_TRUE(db->fieldSets().empty());
    EXPECT_EQ(set->getDword(id(u"dwUid")), 0u) << "the values go with the field set";
    db->removeFieldSet(name);  // absent: no error

    auto again = db->openFieldSet(name);
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), set.get());
    EXPECT_EQ(again->getDword(id(u"dwUid")), 0u);
}

// Closing empties the database but leaves it registered, whereas dropDatabase also takes it out of
// the registry.
TEST_F(Containers, CloseDatabaseRemovesEveryContainerButKeepsTheTemplate) {
    ASSERT_TRUE(db->createTable(id(u"tblFriend")));
    ASSERT_TRUE(db->createTable(id(u"tblGroup")));
    ASSERT_TRUE(db->openFieldSet(id(u"fsUser")));
    db->closeDatabase(0);
    EXPECT_TRUE(db->tables().empty());
    EXPECT_TRUE(db->fieldSets().empty());
    EXPECT_FALSE(db->openTable(id(u"tblFriend")));
    EXPECT_EQ(Data::queryDatabase(dbId).get(), db.get()) << "still registered";
    // Works without loading the template again, which shows that the description outlived the
    // containers.
    EXPECT_TRUE(db->createTable(id(u"tblFriend")));
}

TEST_F(Containers, FieldSetValuesOfEveryTypeStartEmptyAndReadBack) {
    auto set = db->openFieldSet(id(u"fsUser"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->getDword(id(u"dwUid")), 0u);
    EXPECT_EQ(set->getString(id(u"strNick")), u"");
    EXPECT_FALSE(set->getBool(id(u"bOnline")));
    EXPECT_EQ(set->getByte(id(u"btLevel")), 0u);
    EXPECT_EQ(set->getDword64(id(u"dw64Stamp")), 0u);
    EXPECT_EQ(set->getBlob(id(u"blobTicket")), "");

    // The explicit length of 4 is needed because the bytes include zeros; built from the pointer
    // alone, the string would end at the first one and be empty.
    const std::string blob("\x00\x01\xFF\x00", 4);
    set->setDword(id(u"dwUid"), 0xFFFFFFFFu);
    // The last character lies outside the basic plane and takes two UTF-16 units, so a store that
    // split or dropped surrogates would fail here.
    set->setString(id(u"strNick"), u"n\u00EFck \U0001F600");
    set->setBool(id(u"bOnline"), true);
    set->setByte(id(u"btLevel"), 255);
    set->setDword64(id(u"dw64Stamp"), 0x123456789ABCDEF0ull);
    set->setBlob(id(u"blobTicket"), blob.data(), static_cast<uint32_t>(blob.size()));
    EXPECT_EQ(set->getDword(id(u"dwUid")), 0xFFFFFFFFu);
    EXPECT_EQ(set->getString(id(u"strNick")), u"n\u00EFck \U0001F600");
    EXPECT_TRUE(set->getBool(id(u"bOnline")));
    EXPECT_EQ(set->getByte(id(u"btLevel")), 255u);
    EXPECT_EQ(set->getDword64(id(u"dw64Stamp")), 0x123456789ABCDEF0ull);
    EXPECT_EQ(set->getBlob(id(u"blobTicket")), blob);

    // Writes to a column of another type or to no column change nothing.
    set->setString(id(u"dwUid"), u"text");
    set->setDword(id(u"strNick"), 5);
    // A dword is not widened into a dword64 column: the value stays 0x123456789ABCDEF0 instead of
    // becoming 1.
    set->setDword(id(u"dw64Stamp"), 1);
    set->setDword(id(u"tplNoSuchColumn"), 5);
    EXPECT_EQ(set->getDword(id(u"dwUid")), 0xFFFFFFFFu);
    EXPECT_EQ(set->getString(id(u"strNick")), u"n\u00EFck \U0001F600");
    EXPECT_EQ(set->getDword64(id(u"dw64Stamp")), 0x123456789ABCDEF0ull);
    // Reads as another type give the empty value.
    EXPECT_EQ(set->getString(id(u"dwUid")), u"");
    // Reading is just as strict: the result is 0, not the low half 0x9ABCDEF0.
    EXPECT_EQ(set->getDword(id(u"dw64Stamp")), 0u);
    EXPECT_EQ(set->getBlob(id(u"strNick")), "");
    EXPECT_EQ(set->getDword(id(u"tplNoSuchColumn")), 0u);

    // A length of 0 stores an empty value.
    set->setBlob(id(u"blobTicket"), blob.data(), 0);
    EXPECT_EQ(set->getBlob(id(u"blobTicket")), "");
    // Stores two bytes first so that the next call has something to clear; with a length of 0 the
    // null pointer is accepted.
    set->setBlob(id(u"blobTicket"), blob.data(), 2);
    set->setBlob(id(u"blobTicket"), nullptr, 0);
    EXPECT_EQ(set->getBlob(id(u"blobTicket")), "");
}
