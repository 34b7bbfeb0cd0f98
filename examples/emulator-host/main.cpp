// A host's test against the emulated back end: loads liblogininfo.so, logs
// in as the demo account, hands every request the module sends to the
// emulator and every packet it answers back to the module, until nothing
// is left to send; then checks that the favourite list arrived in the
// account database, row by row, and logs out. Exits 0 when every check
// passed, 1 otherwise (each failed check is printed).
//
//   emulator_host [path/to/liblogininfo.so]
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "logininfo/Account.h"
#include "logininfo/Host.h"
#include "logininfo/emulator.h"

#ifndef MODULE_PATH
#define MODULE_PATH "liblogininfo.so"
#endif

namespace t = logininfo::tables;

namespace {

struct Request {
    uint32_t uri;
    std::string service;
    std::string body;
};

class Host final : public ILoginProtoHost {
public:
    explicit Host(linfo::emulator::Emulator& emulator)
        : uid(emulator.uid()), accountName(emulator.accountName()), credential(emulator.credential()) {}

    void sendRequest(const void* record) override {
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        // 90101: marshal the message now, it lives only for this call.
        std::string body = r.id == linfo::kSendMessage
                               ? sox::packToString(*static_cast<const sox::Marshallable*>(r.payload))
                               : *static_cast<const std::string*>(r.payload);
        sent.push_back({r.uri, r.service, std::move(body)});
    }
    int postEvent(const void*) override { return 0; }
    void getProperty(int key, const void** value) override {
        if (key == linfo::kPropUid)
            *value = &uid;
        else if (key == linfo::kPropUdb)
            *value = &accountName;
        else if (key == linfo::kPropPasswd)
            *value = &credential;
        else if (key == linfo::kPropWanIp || key == linfo::kPropValue106)
            *value = &zero;
        else
            *value = &text;  // cookie, client version
    }
    ProtoTaskThread* getTaskThread() override { return &tasks; }
    void addObserver(ILoginHostObserver* o) override { observer = o; }
    void removeObserver(ILoginHostObserver*) override { observer = nullptr; }

    uint32_t uid;
    std::string accountName;
    std::string credential;
    uint32_t zero = 0;
    std::string text = "emulator-host";
    std::deque<Request> sent;
    ILoginHostObserver* observer = nullptr;
    ProtoManualTaskThread tasks;  // every call into the module runs on this thread
};

// What the favourite list of the demo account holds (tblLoginSList).
struct Favourite {
    uint32_t asid;
    uint32_t users;
    std::string name;
    uint32_t owner;
    std::string remark;
    uint32_t collectedType;
};

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* modulePath = argc > 1 ? argv[1] : MODULE_PATH;
    void* lib = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto getModule = reinterpret_cast<GetModuleFn>(dlsym(lib, "getModule"));
    auto releaseModule = reinterpret_cast<ReleaseModuleFn>(dlsym(lib, "releaseModule"));
    if (!getModule || !releaseModule) {
        std::fprintf(stderr, "%s: no getModule/releaseModule\n", modulePath);
        dlclose(lib);
        return 1;
    }

    linfo::emulator::Emulator emulator;  // the built-in demo account
    if (argc > 2) {
        try {
            emulator = linfo::emulator::Emulator::fromJsonFile(argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            dlclose(lib);
            return 1;
        }
    }
    Host host(emulator);
    protocol::ILoginProtoMod* module = getModule(&host);

    LInfoHostLoginState login;
    login.state = linfo::kLoginStateLoggedIn;
    host.observer->onHostEvent(&login);

    // Each request to the emulator, its answers to the module in the order
    // of their delays; the answers may make the module send more. A bound
    // on the rounds keeps a module that never stops asking from looping.
    std::size_t requests = 0;
    for (int round = 0; !host.sent.empty() && round < 1000; ++round) {
        Request r = std::move(host.sent.front());
        host.sent.pop_front();
        ++requests;
        std::vector<linfo::emulator::Packet> answers = emulator.onRequest(r.uri, r.service, r.body);
        std::stable_sort(answers.begin(), answers.end(),
                         [](const auto& a, const auto& b) { return a.delayMs < b.delayMs; });
        for (const linfo::emulator::Packet& p : answers) {
            // The packet borrows the answer's bytes, which outlive the call.
            sox::BorrowedPacket packet(p.uri, p.code, p.body);
            module->onResponse(&packet);
        }
    }
    check(host.sent.empty(), "the module still had requests to send after 1000 rounds");
    for (const std::string& why : emulator.takeDiagnostics()) check(false, "the emulator did not answer: " + why);

    // The user interface's side: the favourite list in the account database.
    const std::map<uint32_t, Favourite> expected = {
        {50001, {801, 120, "Lobby", 2002, "", 0}},
        {50003, {803, 15, "Café Nocturne", 2003, "coffee", 0}},
        {50004, {804, 260, "夜猫子频道", 2003, "", 1}},
        {50006, {806, 33, "Retro Games", 2003, "games", 2}},
    };
    auto db = Data::queryDatabase(host.uid);
    check(static_cast<bool>(db), "no account database for uid " + std::to_string(host.uid));
    uint32_t count = 0;
    if (db) {
        auto table = db->openTable(t::SList::id());
        check(static_cast<bool>(table), "no table tblLoginSList");
        if (table) {
            auto rows = table->getRows();
            count = rows->count();
            check(count == expected.size(),
                  "tblLoginSList has " + std::to_string(count) + " rows, not " + std::to_string(expected.size()));
            for (uint32_t i = 0; i < count; ++i) {
                auto row = rows->getRow(i);
                const uint32_t sid = t::SList::dwSid.get(*row);
                const std::string name = ProtoA2U::app2net(t::SList::strName.get(*row));
                const std::string remark = ProtoA2U::app2net(t::SList::strRemark.get(*row));
                std::printf("favourite: sid %u, asid %u, %u users, \"%s\", owner %u, remark \"%s\", type %u\n", sid,
                            t::SList::dwAsid.get(*row), t::SList::dwUsers.get(*row), name.c_str(),
                            t::SList::dwOwner.get(*row), remark.c_str(), t::SList::dwCollectedType.get(*row));
                auto it = expected.find(sid);
                if (it == expected.end()) {
                    check(false, "sid " + std::to_string(sid) + " is no favourite of the demo account");
                    continue;
                }
                const Favourite& f = it->second;
                const std::string at = "sid " + std::to_string(sid) + ": ";
                check(t::SList::dwAsid.get(*row) == f.asid, at + "dwAsid");
                check(t::SList::dwUsers.get(*row) == f.users, at + "dwUsers");
                check(name == f.name, at + "strName \"" + name + "\"");
                check(t::SList::dwOwner.get(*row) == f.owner, at + "dwOwner");
                check(remark == f.remark, at + "strRemark \"" + remark + "\"");
                check(t::SList::dwCollectedType.get(*row) == f.collectedType, at + "dwCollectedType");
            }
        }
    }

    LInfoHostLoginState logout;
    logout.state = linfo::kLoginStateSessionOver;
    host.observer->onHostEvent(&logout);
    releaseModule();
    check(!Data::queryDatabase(host.uid), "the account database outlived the logout");
    dlclose(lib);
    std::printf("%s: %zu requests answered by the emulator, %u favourites\n", failures ? "FAILED" : "ok", requests,
                count);
    return failures ? 1 : 0;
}
