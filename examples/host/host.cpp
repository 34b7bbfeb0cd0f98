// A small host: loads liblogininfo.so, logs in as uid 1001, answers the
// server's confirmation of a quick-list entry, reads the quick list, logs out.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logininfo/Account.h"
#include "logininfo/Host.h"

namespace t = logininfo::tables;

class Host final : public ILoginProtoHost {
public:
    explicit Host(ProtoTaskThread& tasks) : m_tasks(tasks) {}

    void sendRequest(const void* record) override {
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        // 90101: marshal the message now, it lives only for this call.
        std::string bytes = r.id == linfo::kSendMessage
                                ? sox::packToString(*static_cast<const sox::Marshallable*>(r.payload))
                                : *static_cast<const std::string*>(r.payload);
        std::printf("-> uri %u to %s, %zu bytes\n", r.uri, r.service.c_str(), bytes.size());
        sent.push_back(r.uri);  // a real host sends the bytes to the service here
    }
    int postEvent(const void* record) override {
        std::printf("<= event %u\n", static_cast<const LInfoEvent*>(record)->id);
        return 0;  // the module ignores the value
    }
    void getProperty(int key, const void** value) override {
        if (key == linfo::kPropUid)
            *value = &uid;
        else if (key == linfo::kPropWanIp || key == linfo::kPropValue106)
            *value = &zero;
        else
            *value = &text;  // cookie, account name, credential, client version
    }
    ProtoTaskThread* getTaskThread() override { return &m_tasks; }
    void addObserver(ILoginHostObserver* o) override { observer = o; }
    void removeObserver(ILoginHostObserver*) override { observer = nullptr; }

    uint32_t uid = 1001;
    uint32_t zero = 0;
    std::string text = "demo";
    std::vector<uint32_t> sent;
    ILoginHostObserver* observer = nullptr;

private:
    ProtoTaskThread& m_tasks;
};

int main(int argc, char** argv) {
    void* lib = dlopen(argc > 1 ? argv[1] : "liblogininfo.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto getModule = reinterpret_cast<GetModuleFn>(dlsym(lib, "getModule"));
    auto releaseModule = reinterpret_cast<ReleaseModuleFn>(dlsym(lib, "releaseModule"));

    ProtoThreadTaskThread tasks;  // the module's timers and every call into it run here
    Host host(tasks);
    protocol::ILoginProtoMod* module = tasks.call([&] { return getModule(&host); });

    // Login: the module makes the account database and sends its first requests.
    tasks.call([&] {
        LInfoHostLoginState login;
        login.state = linfo::kLoginStateLoggedIn;
        host.observer->onHostEvent(&login);
    });

    // One packet: the server confirms quick-list entry 100 (uri 2822:
    // asid, sid, tid, name).
    PackBuffer buffer;
    sox::Pack pack(buffer);
    pack.push_uint32(7).push_uint32(100).push_uint32(3).push_varstr("Lobby");
    sox::BytesPacket packet(2822, 200, std::string(pack.data(), pack.size()));
    tasks.call([&] { module->onResponse(&packet); });

    // The user interface's side: read the quick list (from any thread).
    auto db = Data::queryDatabase(host.uid);
    auto rows = db->openTable(t::QList::id())->getRows();
    for (uint32_t i = 0; i < rows->count(); ++i) {
        auto row = rows->getRow(i);
        std::printf("quick list: sid %u, %s\n", t::QList::dwSid.get(*row),
                    ProtoA2U::app2net(t::QList::strName.get(*row)).c_str());
    }
    bool ok = host.sent.size() == 5 && rows->count() == 1;

    // Logout drops the database; release the module before unloading it.
    tasks.call([&] {
        LInfoHostLoginState logout;
        logout.state = linfo::kLoginStateSessionOver;
        host.observer->onHostEvent(&logout);
        releaseModule();
    });
    ok = ok && !Data::queryDatabase(host.uid);
    dlclose(lib);
    std::printf("%s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
