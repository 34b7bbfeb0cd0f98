// The two entry points of liblogininfo.so.

#include "frame/LInfoModule.h"
#include "logininfo/LInfoEntry.h"

namespace {

// The one module of the process; empty until the first getModule.
LInfoModule* g_module = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) protocol::ILoginProtoMod* getModule(ILoginProtoHost* host) {
    if (!g_module) {
        // Without a host there is nothing to run on.
        if (!host) return nullptr;
        g_module = new LInfoModule(host);
    }
    return g_module;
}

extern "C" __attribute__((visibility("default"))) void releaseModule() {
    // From inside a callback the module goes when the host's call into it
    // returns; a later getModule creates a fresh one either way.
    if (LInfoModule* module = g_module) {
        g_module = nullptr;
        module->release();
    }
}
