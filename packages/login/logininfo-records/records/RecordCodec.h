#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sox/Value.h"

// Shows and builds the records that cross the host boundary by the fields
// their structs declare: user-interface requests (built from a value tree),
// events and host events (shown as one).
class RecordCodec {
public:
    // A request record and everything its pointer fields point at.
    class Request {
    public:
        virtual ~Request() = default;
        virtual const void* record() const = 0;
    };

    // Builds the request record of `id` from named fields; fields not named
    // keep their defaults. A pointer field is given as the value it points
    // at, or as null to pass a null pointer. Throws std::invalid_argument for
    // an unknown id or field, or a value of the wrong shape.
    static std::unique_ptr<Request> buildRequest(uint32_t id, const sox::Value& fields);
    // The struct name of a request or event id, or empty.
    static std::string requestName(uint32_t id);
    static std::string eventName(uint32_t id);
    // The fields of a posted event record (valid only during the post).
    static sox::Value eventValue(const void* record);
    static std::vector<uint32_t> requestIds();
    static std::vector<uint32_t> eventIds();
    // The names of a request's or an event's fields, in record order; empty
    // for an unknown id.
    static std::vector<std::string> requestFields(uint32_t id);
    static std::vector<std::string> eventFields(uint32_t id);
};
