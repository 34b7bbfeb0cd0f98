// A small host: loads liblogininfo.so, logs in as uid 1001, answers the
// module's request for the favourite list (4614) with a list of three
// channels (4870), prints the favourites as a table, logs out and unloads.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "logininfo/Account.h"
#include "logininfo/Host.h"
#include "protocol/LInfoSlistMessages.h"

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
    // The value must stay valid after the call: the module reads it at once.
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

PSListItem channel(uint32_t sid, uint32_t asid, uint32_t users, const char* name, const char* remark) {
    PSListItem item;
    item.sid = sid;
    item.asid = asid;
    item.users = users;
    item.name = name;  // UTF-8 on the wire
    item.remark = remark;
    item.isPublic = true;
    return item;
}

// Prints the rows as a text table under the columns' titles, each column as
// wide as its widest cell (counted in characters: the names are UTF-8).
void printTable(const std::vector<std::vector<std::string>>& rows) {
    auto length = [](const std::string& s) {
        return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    std::vector<size_t> width(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], length(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) line += row[c] + std::string(width[c] - length(row[c]) + 2, ' ');
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

// One session on the module: login, the favourites, logout and release. The
// task thread is stopped (joined) when this returns, before the caller
// unloads the module.
bool session(GetModuleFn getModule, ReleaseModuleFn releaseModule) {
    ProtoThreadTaskThread tasks;  // the module's timers and every call into it run here
    Host host(tasks);
    protocol::ILoginProtoMod* module = tasks.call([&] { return getModule(&host); });

    // Login: the module makes the account database and sends its first
    // requests, among them 4614, the favourite list.
    tasks.call([&] {
        LInfoHostLoginState login;
        login.state = linfo::kLoginStateLoggedIn;
        host.observer->onHostEvent(&login);
    });
    bool asked = std::count(host.sent.begin(), host.sent.end(), linfo::uri::kSyncSList) == 1;

    // The server's answer, made here: the favourite list (4870), packed from
    // its message and handed over as a packet that borrows the bytes, which
    // stay alive until onResponse returns.
    PSyncSListRes answer;
    answer.list = {channel(50001, 801, 120, "Lobby", ""), channel(50002, 802, 15, "Café", "coffee"),
                   channel(50003, 803, 33, "Retro Games", "games")};
    const std::string body = sox::packToString(answer);
    sox::BorrowedPacket packet(linfo::uri::kSyncSListRes, 200, body);
    tasks.call([&] { module->onResponse(&packet); });

    // The user interface's side: read the favourites (from any thread).
    auto rows = Data::queryDatabase(host.uid)->openTable(t::SList::id())->getRows();
    std::vector<std::vector<std::string>> table;
    table.push_back({ProtoA2U::app2net(t::SList::dwSid.title), ProtoA2U::app2net(t::SList::dwAsid.title),
                     ProtoA2U::app2net(t::SList::dwUsers.title), ProtoA2U::app2net(t::SList::strName.title),
                     ProtoA2U::app2net(t::SList::strRemark.title)});
    for (uint32_t i = 0; i < rows->count(); ++i) {
        auto row = rows->getRow(i);
        table.push_back({std::to_string(t::SList::dwSid.get(*row)), std::to_string(t::SList::dwAsid.get(*row)),
                         std::to_string(t::SList::dwUsers.get(*row)), ProtoA2U::app2net(t::SList::strName.get(*row)),
                         ProtoA2U::app2net(t::SList::strRemark.get(*row))});
    }
    printTable(table);
    bool ok = asked && host.sent.size() == 5 && rows->count() == 3;

    // Logout drops the database; then the module is released on its thread,
    // as the last call into it: it takes its tasks off the task thread.
    tasks.call([&] {
        LInfoHostLoginState logout;
        logout.state = linfo::kLoginStateSessionOver;
        host.observer->onHostEvent(&logout);
        releaseModule();
    });
    return ok && !Data::queryDatabase(host.uid) && tasks.scheduledCount() == 0;
}

int main(int argc, char** argv) {
    void* lib = dlopen(argc > 1 ? argv[1] : "liblogininfo.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto getModule = reinterpret_cast<GetModuleFn>(dlsym(lib, "getModule"));
    auto releaseModule = reinterpret_cast<ReleaseModuleFn>(dlsym(lib, "releaseModule"));
    bool ok = session(getModule, releaseModule);
    dlclose(lib);  // the module released, the task thread stopped: nothing of the module runs now
    std::printf("%s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
