#pragma once

#include <string>

// The access token of `logininfo-sim serve`: 32 bytes from the kernel's
// random source (getrandom), as 64 hex digits.
class ServeToken {
public:
    // Throws std::runtime_error when the kernel gives no random bytes.
    static std::string make();
};
