#include "protocomm/ProtoHelper.h"

#include <array>
#include <charconv>

std::string ProtoHelper::toString(uint32_t value) {
    // Ten digits hold the largest uint32_t value, 4294967295.
    std::array<char, 10> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return std::string(digits.data(), result.ptr);
}
