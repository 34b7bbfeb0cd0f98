#pragma once

#include <cstdint>
#include <string>

#include "protocomm/Export.h"

/// \file
/// ProtoHelper, number formatting for the protocol's texts.

/// Number formatting for the protocol's texts.
class PROTOCOMM_API ProtoHelper {
public:
    /// Decimal text of an unsigned 32-bit value.
    static std::string toString(uint32_t value);
};
