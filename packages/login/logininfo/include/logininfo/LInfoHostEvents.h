#pragma once

#include <cstdint>
#include <string>

#include "logininfo/LInfoIds.h"

// Host events, built by the host and delivered to ILoginHostObserver.

// 90001: the login state changed. The module acts on 5 (logged in) and
// 12 (session over).
struct LInfoHostLoginState {
    uint32_t id = linfo::kHostLoginState;
    uint32_t state = 0;
};

// 14004: facts of the login session.
struct LInfoHostLoginFacts {
    uint32_t id = linfo::kHostLoginFacts;
    uint32_t reserved = 0;  // not read
    uint32_t wanIp = 0;     // IPv4 address, bytes in network order in memory
    uint32_t mlinkdIp = 0;
    uint32_t ispType = 0;
    uint32_t areaType = 0;
    std::string cookie;
    std::string passwd;
    std::string reserved2;  // not read
    std::string udb;
    std::string ticket;
    std::string clientVersion;
};
