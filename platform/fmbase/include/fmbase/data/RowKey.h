#pragma once

#include <cstdint>

/// \file
/// Data::RowKey, the address of a row.

namespace Data {

/// Addresses a row by the value of its table's index column.
struct RowKey {
    uint32_t value = 0;  ///< the index column's value (a sid, an ip, ...)
    uint32_t kind = 1;   ///< the kind of key; 1, the only kind there is
};

}  // namespace Data
