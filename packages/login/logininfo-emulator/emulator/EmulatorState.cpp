/*
 * Looks up directory channels and prints states; channel() uses find rather than operator[], so
 * asking for an unknown sid adds no entry.
 */
#include "emulator/EmulatorState.h"

#include "emulator/EmulatorJson.h"

const EmulatorChannel* EmulatorState::channel(uint32_t sid) const {
    auto it = channels.find(sid);
    return it == channels.end() ? nullptr : &it->second;
}

void PrintTo(const EmulatorState& state, std::ostream* os) { *os << EmulatorJson::write(state, false); }
