#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/LInfoWipe.h"

namespace linfojson {

// Every string of a parsed object (and the parser's own token buffer) gives
// its memory back zeroed, so that a credential that came in as JSON text
// leaves no copy behind in freed memory.
using linfo::WipingAllocator;

using JsonString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using Json = nlohmann::basic_json<std::map, std::vector, JsonString>;

// Objects nest at most this deep; deeper input is refused while it is read.
inline constexpr int kMaxDepth = 64;
// The longest request text taken.
inline constexpr std::size_t kMaxRequestBytes = 64u << 20;

}  // namespace linfojson
