#include "protocomm/ProtoTime.h"

#include <chrono>

uint64_t ProtoTime::currentSystemTime() {
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before 1970 would give a negative count; report the epoch.
    const auto count = sinceEpoch.count();
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}
