#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace linfojson {

// A request that cannot be handled: its message becomes the "error" object's
// message. It never holds a value the request gave, only names (cut by
// shown()).
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& message) : std::runtime_error(message) {}
};

// The most bytes of a caller's name (a field's, a kind's) an error message
// quotes, and of a message from another part that may quote one.
inline constexpr std::size_t kMaxShownName = 64;
inline constexpr std::size_t kMaxShownMessage = 256;

// A name the caller gave, as an error message quotes it: whole up to
// kMaxShownName bytes; a longer one cut there (at the start of a UTF-8
// character), followed by "…" and its length: "abc…(900000 bytes)".
inline std::string shown(std::string_view name, std::size_t most = kMaxShownName) {
    if (name.size() <= most) return std::string(name);
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + "\xE2\x80\xA6(" + std::to_string(name.size()) + " bytes)";
}

}  // namespace linfojson
