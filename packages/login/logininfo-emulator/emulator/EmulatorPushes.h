#pragma once

// Server pushes, built on demand by name with named arguments; an argument
// that is not given takes its default.
//
//   resync  2054  the favourite-list resync notice (empty body)
//   text    78851 a server text: text
//   notice  78595 a server notice: value1, value2, text1, value3, text2,
//                 value4, flag
//   code    33028 a code: value, text
//   online  14184 an online-status notice: state, platform, client, appId,
//                 appDescription, clientFrom (all six always sent)
//   version 1368  version information, compressed: value, text
//   data    3027  data to the client: value, key, data

#include <map>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/EmulatorState.h"

class EmulatorPushes {
public:
    // Throws std::invalid_argument for an unknown push, an argument the push
    // does not take, or a number that is not decimal or does not fit.
    static EmulatorPacket build(const EmulatorState& state, const std::string& name,
                                const std::map<std::string, std::string>& args);
    static std::vector<std::string> names();
    // The arguments of a push with their defaults, "name=default", in order.
    static std::vector<std::string> arguments(const std::string& name);
};
