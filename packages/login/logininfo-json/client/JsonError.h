#pragma once

#include <stdexcept>
#include <string>

namespace linfojson {

// A request that cannot be handled: its message becomes the "error" object's
// message. It never holds a value the request gave, only names.
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace linfojson
