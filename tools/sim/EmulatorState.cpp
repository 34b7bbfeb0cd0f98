/*
 * Looks up channels without inserting missing ones, and prints states through the emulator's JSON
 * writer.
 */
#include "sim/EmulatorState.h"

#include "sim/EmulatorJson.h"

const EmulatorChannel* EmulatorState::channel(uint32_t sid) const {
    auto it = channels.find(sid);
    return it == channels.end() ? nullptr : &it->second;
}

void PrintTo(const EmulatorState& state, std::ostream* os) { *os << EmulatorJson::write(state, false); }
