#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JsonTypes.h"
#include "records/RecordCodec.h"

namespace linfojson {

// The user-interface requests and events by name, through RecordCodec.
class JsonRecords {
public:
    // The id of the request of that name.
    static std::optional<uint32_t> requestId(const std::string& name);
    static std::vector<uint32_t> requestIds();
    static std::vector<uint32_t> eventIds();
    // The request record from a request object's fields (every member but
    // "@type" and "@extra"). Throws JsonError naming the first field that is
    // unknown or of the wrong type. A field of a number may be given as a
    // decimal string.
    static std::unique_ptr<RecordCodec::Request> buildRequest(uint32_t id, const Json& object);
};

}  // namespace linfojson
