// A small host built against an installed logininfo: loads the module,
// logs in, checks that the first requests go out and that the account
// database appears, and releases the module.

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

// The two umbrella headers are all it includes.
#include "logininfo/Account.h"
#include "logininfo/Host.h"

namespace {

// Plays the application for the module: the module calls these overrides while main drives it, and
// main then reads what they recorded from the public fields.
class Host final : public ILoginProtoHost {
public:
    void sendRequest(const void* record) override {
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        uris.push_back(r.uri);
        // Packing runs the message's own marshalling code; the bytes are dropped. The payload is
        // cast only for kSendMessage records, so the id has to be tested first.
        if (r.id == linfo::kSendMessage) sox::packToString(*static_cast<const sox::Marshallable*>(r.payload));
    }
    int postEvent(const void* record) override {
        // The profile answer, read as a user interface does, from the
        // installed headers alone.
        const auto& e = *static_cast<const LInfoEvtUInfo*>(record);
        // The id is tested before the answer is used, because the cast above fits only the profile
        // event.
        if (e.id != linfo::evt::kUInfo || !e.answer) return 0;
        const PropSet* profile = e.answer;
        nick = profile->get(2);
        // Another kind of answer leaves text and ver at their defaults, and main's check then
        // fails.
        if (const PGetAndCheckUInfoRes* sync = e.answer->asGetAndCheck()) {
            text = sync->text;
            ver = sync->ver;
        }
        return 0;
    }
    void getProperty(int key, const void** value) override {
        // Four keys get the address of the text, every other key that of the uid. Both are
        // members, so the pointers hold as long as the host does.
        bool text = key == 103 || key == 108 || key == 112 || key == 113;
        *value = text ? static_cast<const void*>(&m_text) : &m_uid;
    }
    ProtoTaskThread* getTaskThread() override { return &m_thread; }
    void addObserver(ILoginHostObserver* o) override { observer = o; }
    void removeObserver(ILoginHostObserver*) override { observer = nullptr; }

    std::vector<uint32_t> uris;
    std::string nick, text;
    uint32_t ver = 0;
    ILoginHostObserver* observer = nullptr;

private:
    uint32_t m_uid = 777;
    std::string m_text = "x";
    ProtoManualTaskThread m_thread;
};

}  // namespace

int main() {
    // RTLD_NOW resolves the module's functions here, so a missing one fails the load with a
    // message instead of a later call.
    void* lib = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto get = reinterpret_cast<GetModuleFn>(dlsym(lib, "getModule"));
    auto release = reinterpret_cast<ReleaseModuleFn>(dlsym(lib, "releaseModule"));
    Host host;
    protocol::ILoginProtoMod* module = get(&host);
    LInfoHostLoginState login;
    login.state = 5;
    // Needs the observer that addObserver stored, so the module has to register before this line.
    host.observer->onHostEvent(&login);
    PGetAndCheckUInfoRes answer;
    answer.set(2, "Neo");
    answer.ver = 7;
    answer.uid = 777;
    answer.text = "welcome";
    sox::BytesPacket packet(2051, 200, sox::packToString(answer));
    module->onResponse(&packet);
    // The database pointer is tested before openTable is called on it, so a missing database gives
    // FAILED and not a crash.
    bool ok = host.uris.size() == 5 && host.uris[0] == 1795 && Data::queryDatabase(777) &&
              Data::queryDatabase(777)->openTable(logininfo::tables::SList::id()) && host.nick == "Neo" &&
              host.text == "welcome" && host.ver == 7;
    // The module is released while its code is still mapped; after dlclose the release function
    // could no longer be called.
    release();
    dlclose(lib);
    std::printf("%s: %zu requests after login, profile answer \"%s\" \"%s\" %u\n", ok ? "ok" : "FAILED",
                host.uris.size(), host.nick.c_str(), host.text.c_str(), host.ver);
    return ok ? 0 : 1;
}
