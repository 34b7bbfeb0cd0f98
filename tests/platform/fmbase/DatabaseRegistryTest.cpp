/*
 * Checks the registry that maps an id to one database for the whole process: creating, querying
 * and dropping. Create returns null for an id already in use, and query returns null for an
 * unknown one. Dropping frees the id and empties the database, while handles held elsewhere keep
 * the object alive. Each test takes an unused id and drops it at the end, so nothing stays
 * registered for later tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "FmbaseTestSupport.h"

using fmtest::id;

TEST(DatabaseRegistry, QueryCreatesNothingAndCreateRefusesATakenId) {
    const uint32_t dbId = fmtest::nextDatabaseId();
    EXPECT_FALSE(Data::queryDatabase(dbId));
    EXPECT_FALSE(Data::queryDatabase(dbId)) << "a query does not create";

    auto db = Data::createDatabase(dbId);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->id(), dbId);
    EXPECT_TRUE(db->tables().empty());
    EXPECT_TRUE(db->fieldSets().empty());
    EXPECT_EQ(Data::queryDatabase(dbId).get(), db.get());
    EXPECT_FALSE(Data::createDatabase(dbId)) << "one database per id";
    EXPECT_EQ(Data::queryDatabase(dbId).get(), db.get()) << "the refused create replaced nothing";
    Data::dropDatabase(dbId);
}

TEST(DatabaseRegistry, DropUnregistersAndEmptiesButHeldHandlesStayUsable) {
    const uint32_t dbId = fmtest::nextDatabaseId();
    auto db = Data::createDatabase(dbId);
    ASSERT_TRUE(db);
    ASSERT_NE(db->loadDataTemplate(fmtest::kTemplate, std::strlen(fmtest::kTemplate)), 0);
    auto table = db->createTable(id(u"tblFriend"));
    auto set = db->openFieldSet(id(u"fsUser"));
    ASSERT_TRUE(table);
    ASSERT_TRUE(set);
    table->getWriter()->addRow(Data::RowKey{1})->setString(id(u"strName"), u"kept until drop");
    set->setString(id(u"strNick"), u"nick");

    Data::dropDatabase(dbId);
    EXPECT_FALSE(Data::queryDatabase(dbId));
    // The handle still works, and its containers are gone.
    EXPECT_EQ(db->id(), dbId);
    EXPECT_FALSE(db->openTable(id(u"tblFriend")));
    EXPECT_TRUE(db->tables().empty());
    EXPECT_TRUE(db->fieldSets().empty());
    // So is their data, also for whoever still holds them.
    EXPECT_EQ(table->getRows()->count(), 0u);
    EXPECT_EQ(set->getString(id(u"strNick")), u"");

    Data::dropDatabase(dbId);  // no longer registered: nothing happens
    auto fresh = Data::createDatabase(dbId);
    ASSERT_TRUE(fresh);
    // db still holds the dropped object, so the two addresses can't be equal by reuse of memory.
    EXPECT_NE(fresh.get(), db.get());
    EXPECT_FALSE(fresh->openTable(id(u"tblFriend")));
    EXPECT_TRUE(fresh->columns(id(u"tblFriend")).empty()) << "a new database has no template";
    Data::dropDatabase(dbId);
}

// The threads race to create the same id; one gets the database and the rest get null.
TEST(DatabaseRegistry, ConcurrentCreatesOfOneIdMakeOneDatabase) {
    const uint32_t dbId = fmtest::nextDatabaseId();
    constexpr int kThreads = 8;
    // Sized in advance so that each thread writes only its own slot, which needs no lock and never
    // moves the vector's storage.
    std::vector<comptr<Data::IDatabase>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&made, t, dbId] {
            made[static_cast<std::size_t>(t)] = Data::createDatabase(dbId);
            // Holds for the losers too: by the time a refused create returns, the winner's
            // database can already be found.
            EXPECT_TRUE(Data::queryDatabase(dbId));
        });
    }
    for (auto& th : threads) th.join();
    int created = 0;
    for (const auto& db : made) {
        if (db) {
            ++created;
            EXPECT_EQ(db.get(), Data::queryDatabase(dbId).get());
        }
    }
    EXPECT_EQ(created, 1);
    Data::dropDatabase(dbId);
}
