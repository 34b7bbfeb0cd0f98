#pragma once

#include <cstdint>

namespace Data {

// Addresses a row by the value of its table's index column.
struct RowKey {
    uint32_t value = 0;
    uint32_t kind = 1;
};

}  // namespace Data
