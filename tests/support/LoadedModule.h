#pragma once

// The built liblogininfo.so loaded with dlopen, as a host loads it, with its
// two entry points.

#include <dlfcn.h>

#include "logininfo/LInfoEntry.h"

class LoadedModule {
public:
    explicit LoadedModule(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!m_handle) return;
        get = reinterpret_cast<GetModuleFn>(dlsym(m_handle, "getModule"));
        release = reinterpret_cast<ReleaseModuleFn>(dlsym(m_handle, "releaseModule"));
    }
    ~LoadedModule() {
        if (m_handle) dlclose(m_handle);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    bool loaded() const { return m_handle && get && release; }

    GetModuleFn get = nullptr;
    ReleaseModuleFn release = nullptr;

private:
    void* m_handle;
};
