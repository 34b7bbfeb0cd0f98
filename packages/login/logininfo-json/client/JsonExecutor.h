#pragma once

#include <string>

#include "JsonTypes.h"

namespace linfojson {

class JsonClient;

// The synchronous requests: decode a captured body, list the module's URIs
// and ids, describe the account database's containers; with a client, read
// its tables. Never throws: a refused request gets an "error" object.
class JsonExecutor {
public:
    static std::string execute(JsonClient* client, std::string_view text);
    // What logininfo_json_create on this thread last failed with.
    static void setLastError(const std::string& message);

private:
    static Json run(JsonClient* client, const Json& request);
};

}  // namespace linfojson
