#pragma once

#include <cstdint>
#include <string>

#include "logininfo/LInfoIds.h"

/// \file
/// LInfoSendRecord, an outgoing request as the host receives it.

/// An outgoing request handed to ILoginProtoHost::sendRequest. The record, the
/// message and the bytes belong to the module and live only for the call: the
/// host marshals or copies what it sends before it returns.
struct LInfoSendRecord {
    /// linfo::kSendMessage (90101) or linfo::kSendRaw (90102): how to read payload.
    uint32_t id = linfo::kSendMessage;
    /// The request's URI, (command << 8) | service number.
    uint32_t uri = 0;
    /// 90101: a const sox::Marshallable* (marshal it with sox::packToString,
    /// which may throw sox::PackError); 90102: a const std::string* of bytes
    /// already packed. Never null.
    const void* payload = nullptr;
    /// Always 259; the host may ignore it.
    uint32_t fixed259 = 259;
    /// Always 0; the host may ignore it.
    uint32_t fixed0 = 0;
    /// The back-end service that must receive the request ("UInfo", "SList",
    /// "acct_safety", "onlineuser_ap", "pipm", "xauthd" or "default", or a
    /// name a 90102 request chose itself).
    std::string service;
    /// Always 0; the host may ignore it.
    uint8_t flag = 0;
    /// Always empty; the host may ignore it.
    std::string extra;
};
