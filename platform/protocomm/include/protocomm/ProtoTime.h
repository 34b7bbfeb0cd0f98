#pragma once

#include <cstdint>

#include "protocomm/Export.h"

class PROTOCOMM_API ProtoTime {
public:
    /// Milliseconds since the Unix epoch, from the system clock.
    static uint64_t currentSystemTime();
};
