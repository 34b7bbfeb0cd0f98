// Loads the built liblogininfo.so with dlopen, as a host does.

#include <gtest/gtest.h>

#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "info/ElfExports.h"
#include "logininfo/LInfoEntry.h"
#include "support/LoadedModule.h"
#include "support/TestHost.h"

namespace {

class Library : public LoadedModule {
public:
    Library() : LoadedModule(LINFO_MODULE_PATH) {}
};

}  // namespace

TEST(EntryPoints, DynamicSymbolTableExportsOnlyTheTwoEntryPoints) {
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(readElfExportedFunctions(LINFO_MODULE_PATH, names, error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"getModule", "releaseModule"}));
}

TEST(EntryPoints, OneInstancePerProcessUntilReleased) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    lib.release();  // without an instance: nothing happens

    TestHost first;
    TestHost second;
    protocol::ILoginProtoMod* a = lib.get(&first);
    protocol::ILoginProtoMod* b = lib.get(&second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first.addObserverCalls, 1);
    EXPECT_EQ(second.addObserverCalls, 0);
    EXPECT_EQ(a->getReservedValue(), 0u);

    lib.release();
    EXPECT_EQ(first.removeObserverCalls, 1);
    EXPECT_TRUE(first.observers().empty());

    // A fresh module, registered again with its new host.
    protocol::ILoginProtoMod* c = lib.get(&second);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(second.addObserverCalls, 1);
    std::vector<uint32_t> ids(c->getReqIdCount());
    c->getReqIds(ids.data());
    EXPECT_FALSE(ids.empty());
    lib.release();
    EXPECT_TRUE(second.observers().empty());
}

TEST(EntryPoints, LoginThroughTheLoadedLibraryUsesTheEmbeddedTemplate) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    TestHost host;
    host.uid = 5150;
    protocol::ILoginProtoMod* module = lib.get(&host);
    ASSERT_NE(module, nullptr);
    host.loginState(5);
    auto db = Data::queryDatabase(5150);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->openFieldSet(insert_name_id(u"tblLoginUInfo")));
    EXPECT_TRUE(db->openTable(insert_name_id(u"tblLoginSList")));
    host.loginState(12);
    EXPECT_FALSE(Data::queryDatabase(5150));
    lib.release();
}
