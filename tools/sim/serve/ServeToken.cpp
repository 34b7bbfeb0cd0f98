#include "ServeToken.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

std::string ServeToken::make() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("no random bytes for the access token: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    explicit_bzero(bytes, sizeof bytes);
    return token;
}
