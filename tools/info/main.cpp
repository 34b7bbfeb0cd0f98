// logininfo-info: loads liblogininfo.so the way a host does and prints what
// the host learns from it: the exported entry points, the response URIs and
// the user-interface request ids. Then it releases the module again.

#include <dlfcn.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "InstalledModule.h"
#include "ElfExports.h"
#include "fmbase/Log.h"
#include "protocomm/ProtoA2U.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/Version.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoManualTaskThread.h"

namespace {

// A host with no servers and no user interface: enough to load the module.
// Nothing is sent or posted while a module is built; a call that arrives all
// the same is counted and reported.
class QuietHost final : public ILoginProtoHost {
public:
    void sendRequest(const void*) override { ++unexpectedCalls; }
    int postEvent(const void*) override {
        ++unexpectedCalls;
        return 0;
    }
    void getProperty(int key, const void** value) override {
        static const uint32_t zero = 0;
        static const std::string empty;
        bool text = key == 103 || key == 108 || key == 112 || key == 113;
        *value = text ? static_cast<const void*>(&empty) : &zero;
    }
    ProtoTaskThread* getTaskThread() override { return &thread; }
    void addObserver(ILoginHostObserver*) override { ++observers; }
    void removeObserver(ILoginHostObserver*) override { --observers; }

    ProtoManualTaskThread thread;
    int observers = 0;
    int unexpectedCalls = 0;
};

void printList(const char* title, const std::vector<uint32_t>& values) {
    std::printf("%s (%zu):\n", title, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::printf("%s%u", i % 10 == 0 ? "  " : " ", values[i]);
        if (i % 10 == 9 || i + 1 == values.size()) std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Loads the login-info module as a host does and lists what it offers."};
    std::string path = defaultModulePath();
    app.add_option("--module", path, "path of liblogininfo.so")->capture_default_str();
    app.set_version_flag("--version", "logininfo-info " LOGININFO_VERSION_STRING);
    CLI11_PARSE(app, argc, argv);
    // The module's log lines go to standard output, in order with the rest;
    // the sink takes only the lines of enabled levels (the others are empty).
    SetLogSink(
        [](const LogRecord& r) {
            if (!r.text.empty()) std::printf("log: %s\n", ProtoA2U::app2net(r.text).c_str());
        },
        LogSinkLines::EnabledOnly);

    std::printf("module: %s\n", path.c_str());
    std::vector<std::string> exported;
    std::string error;
    if (!readElfExportedFunctions(path, exported, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::printf("exported functions (%zu):\n", exported.size());
    for (const std::string& name : exported) std::printf("  %s\n", name.c_str());

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "error: %s\n", dlerror());
        return 1;
    }
    auto get = reinterpret_cast<GetModuleFn>(dlsym(handle, "getModule"));
    auto release = reinterpret_cast<ReleaseModuleFn>(dlsym(handle, "releaseModule"));
    if (!get || !release) {
        std::fprintf(stderr, "error: the module does not export getModule and releaseModule\n");
        dlclose(handle);
        return 1;
    }

    QuietHost host;
    protocol::ILoginProtoMod* module = get(&host);
    std::vector<uint32_t> uris(module->getResUriCount());
    module->getResUris(uris.data());
    std::vector<uint32_t> ids(module->getReqIdCount());
    module->getReqIds(ids.data());
    std::printf("host observers registered: %d\n", host.observers);
    printList("response URIs", uris);
    printList("request ids", ids);
    std::printf("reserved value: %u\n", module->getReservedValue());
    release();
    std::printf("released: observers registered %d, tasks scheduled %zu\n", host.observers,
                host.thread.scheduledCount());
    dlclose(handle);
    if (host.unexpectedCalls != 0) {
        std::fprintf(stderr, "error: the module called the host %d times while idle\n", host.unexpectedCalls);
        return 1;
    }
    return 0;
}
