#pragma once

#include <cstdint>
#include <string>

namespace linfojson {

// Where the module's requests go: the built-in emulator answers them, or the
// application's own transport carries them. Called on the task thread.
class JsonBackend {
public:
    virtual ~JsonBackend() = default;
    // A request the module sent, marshalled.
    virtual void onRequest(uint32_t uri, const std::string& service, const std::string& body) = 0;
};

}  // namespace linfojson
