// Loads the built liblogininfo.so with dlopen, as a host does.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

TEST(EntryPoints, TheEntryPointsCarryTheVersionNodeAndTheModuleNoSoname) {
    // RTLD_NOW resolves the library's symbols during the load, so an unresolved one fails here and
    // not at a later call.
    void* handle = dlopen(LINFO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlvsym(handle, "getModule", "LOGININFO_1"), nullptr);
    EXPECT_NE(dlvsym(handle, "releaseModule", "LOGININFO_1"), nullptr);
    // An unknown version must find nothing; this shows that the two lookups above really matched
    // the version node.
    EXPECT_EQ(dlvsym(handle, "getModule", "LOGININFO_2"), nullptr);
    dlclose(handle);
    std::string out;
    FILE* readelf = popen(("readelf -d " + std::string(LINFO_MODULE_PATH)).c_str(), "r");
    ASSERT_NE(readelf, nullptr);
    char line[512];
    while (fgets(line, sizeof line, readelf)) out += line;
    pclose(readelf);
    // Every check for an absent SONAME would pass on empty output, so NEEDED first proves that
    // readelf printed the dynamic section.
    EXPECT_NE(out.find("NEEDED"), std::string::npos) << out;
    EXPECT_EQ(out.find("SONAME"), std::string::npos) << out;
}

TEST(EntryPoints, OneInstancePerProcessUntilReleased) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    lib.release();  // without an instance: nothing happens

    TestHost first;
    TestHost second;
    protocol::ILoginProtoMod* a = lib.get(&first);
    protocol::ILoginProtoMod* b = lib.get(&second);
    // The second call hands back the existing instance and ignores its host, which is why only the
    // first host gains an observer.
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
    // The hosts are declared after lib and so are destroyed before it; releasing here lets the
    // module remove its observer while the host still exists.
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
    // The module reads the uid from the host at login and files the database under it, so uid must
    // be set before state 5.
    host.loginState(5);
    auto db = Data::queryDatabase(5150);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->openFieldSet(insert_name_id(u"tblLoginUInfo")));
    EXPECT_TRUE(db->openTable(insert_name_id(u"tblLoginSList")));
    host.loginState(12);
    // db is still in scope, so this checks that the logout took the database out of the registry,
    // not that the object is gone.
    EXPECT_FALSE(Data::queryDatabase(5150));
    lib.release();
}
