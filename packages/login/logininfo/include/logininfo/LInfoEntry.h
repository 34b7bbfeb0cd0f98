#pragma once

#include "logininfo/ILoginProtoMod.h"
#include "protocomm/ILoginProtoHost.h"

/// \file
/// The module's entry points, getModule and releaseModule.

/// The module's two entry points, exported from liblogininfo.so unmangled. A
/// host loads the library with dlopen and finds them with dlsym by these names
/// (typed as GetModuleFn and ReleaseModuleFn).
extern "C" {
/// Creates the module on first call and returns it; later calls return the
/// same instance and ignore their argument. Null when there is no instance
/// yet and `host` is null. The host object must outlive the module.
protocol::ILoginProtoMod* getModule(ILoginProtoHost* host);
/// Destroys the instance, if any; a later getModule creates a fresh one. Called
/// from inside a callback of the module, the destruction waits until the
/// host's outermost call into the module returns.
void releaseModule();
}

/// The type of getModule, for dlsym.
using GetModuleFn = protocol::ILoginProtoMod* (*)(ILoginProtoHost*);
/// The type of releaseModule, for dlsym.
using ReleaseModuleFn = void (*)();
