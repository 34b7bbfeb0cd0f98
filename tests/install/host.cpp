// A small host built against an installed logininfo: loads the module,
// logs in, checks that the first requests go out and that the account
// database appears, and releases the module.

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoManualTaskThread.h"
#include "sox/Marshallable.h"

namespace {

class Host final : public ILoginProtoHost {
public:
    void sendRequest(const void* record) override {
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        uris.push_back(r.uri);
        if (r.id == linfo::kSendMessage) sox::packToString(*static_cast<const sox::Marshallable*>(r.payload));
    }
    int postEvent(const void*) override { return 0; }
    void getProperty(int key, const void** value) override {
        bool text = key == 103 || key == 108 || key == 112 || key == 113;
        *value = text ? static_cast<const void*>(&m_text) : &m_uid;
    }
    ProtoTaskThread* getTaskThread() override { return &m_thread; }
    void addObserver(ILoginHostObserver* o) override { observer = o; }
    void removeObserver(ILoginHostObserver*) override { observer = nullptr; }

    std::vector<uint32_t> uris;
    ILoginHostObserver* observer = nullptr;

private:
    uint32_t m_uid = 777;
    std::string m_text = "x";
    ProtoManualTaskThread m_thread;
};

}  // namespace

int main() {
    void* lib = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto get = reinterpret_cast<GetModuleFn>(dlsym(lib, "getModule"));
    auto release = reinterpret_cast<ReleaseModuleFn>(dlsym(lib, "releaseModule"));
    Host host;
    get(&host);
    LInfoHostLoginState login;
    login.state = 5;
    host.observer->onHostEvent(&login);
    bool ok = host.uris.size() == 5 && host.uris[0] == 1795 &&
              Data::queryDatabase(777) && Data::queryDatabase(777)->openTable(insert_name_id(u"tblLoginSList"));
    release();
    dlclose(lib);
    std::printf("%s: %zu requests after login\n", ok ? "ok" : "FAILED", host.uris.size());
    return ok ? 0 : 1;
}
