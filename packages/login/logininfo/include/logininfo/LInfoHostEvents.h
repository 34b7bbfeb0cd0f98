#pragma once

#include <cstdint>
#include <string>

#include "logininfo/LInfoIds.h"

/// \file
/// Host events, built by the host and delivered to
/// ILoginHostObserver::onHostEvent. The record belongs to the host and is
/// valid only during the call; the module copies what it keeps. Strings are
/// byte strings (UTF-8).

/// 90001: the login state changed.
struct LInfoHostLoginState {
    /// linfo::kHostLoginState.
    uint32_t id = linfo::kHostLoginState;
    /// 5 (linfo::kLoginStateLoggedIn): logged in; the module creates the
    /// account database for property 102 and starts the first syncs.
    /// 12 (linfo::kLoginStateSessionOver): the session is over; the database
    /// is dropped. Other states are ignored.
    uint32_t state = 0;
};

/// 14004: facts of the login session, written into the user-info field set.
struct LInfoHostLoginFacts {
    /// linfo::kHostLoginFacts.
    uint32_t id = linfo::kHostLoginFacts;
    /// Not read.
    uint32_t reserved = 0;
    /// The public IPv4 address, bytes in network order in memory (dwWANIp).
    uint32_t wanIp = 0;
    /// The address of the access server the host is connected to.
    uint32_t mlinkdIp = 0;
    /// The network provider's type (dwIspType).
    uint32_t ispType = 0;
    /// The area's type.
    uint32_t areaType = 0;
    /// The login cookie (blobCookie).
    std::string cookie;
    /// The account's credential as the host holds it (strPasswd); never logged.
    std::string passwd;
    /// Not read.
    std::string reserved2;
    /// The account name (strUdb).
    std::string udb;
    /// The login ticket.
    std::string ticket;
    /// The client's version text (strClientVersion).
    std::string clientVersion;
};
