#pragma once

#include "logininfo/ILoginProtoMod.h"

class ILoginProtoHost;

// The module's two entry points, exported from liblogininfo.so unmangled.
extern "C" {
// Creates the module on first call and returns it; later calls return the
// same instance and ignore their argument. Null when there is no instance
// yet and `host` is null.
protocol::ILoginProtoMod* getModule(ILoginProtoHost* host);
// Destroys the instance, if any; a later getModule creates a fresh one.
void releaseModule();
}

using GetModuleFn = protocol::ILoginProtoMod* (*)(ILoginProtoHost*);
using ReleaseModuleFn = void (*)();
