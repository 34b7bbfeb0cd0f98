#pragma once

#include <cstdint>
#include <string>

#include "logininfo/LInfoIds.h"

// An outgoing request handed to ILoginProtoHost::sendRequest.
//   id 90101: payload is a const sox::Marshallable*; the host marshals it.
//   id 90102: payload is a const std::string* holding the packed bytes.
// The record, the message and the bytes live only for the call.
struct LInfoSendRecord {
    uint32_t id = linfo::kSendMessage;
    uint32_t uri = 0;
    const void* payload = nullptr;
    uint32_t fixed259 = 259;
    uint32_t fixed0 = 0;
    std::string service;
    uint8_t flag = 0;
    std::string extra;
};
