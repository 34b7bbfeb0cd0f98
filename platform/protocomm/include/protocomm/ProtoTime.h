#pragma once

#include <cstdint>

#include "protocomm/Export.h"

/// \file
/// ProtoTime, the wall clock the module stamps its records with.

/// The wall clock the module stamps its records with.
class PROTOCOMM_API ProtoTime {
public:
    /// Milliseconds since the Unix epoch, from the system clock.
    static uint64_t currentSystemTime();
};
