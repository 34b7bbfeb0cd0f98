/*
 * Gathers random bytes in a stack buffer, encodes them as text, then wipes the buffer.
 */
#include "ServeToken.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "emulator/HexText.h"

std::string ServeToken::make() {
    unsigned char bytes[32];
    std::size_t got = 0;
    // A call may return fewer bytes than asked: after 20, the next asks for 12 at offset 20.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("no random bytes for the access token: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    std::string token = HexText::encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    // A plain memset before return could be optimised away.
    explicit_bzero(bytes, sizeof bytes);
    return token;
}
