#pragma once

// The guild operations of the channel-list service ("SList").
//
//   20743 -> 20999 the guild information kept for the asked uid (empty for
//                  a uid without any)
//   18695 -> 18695 leave: {kLeft}, the guild moves to the leave list with
//                  the own uid as the one who did it; {kNotAMember} otherwise
//   19975 -> 19975 settle: {sid, value, kSettled} and the guild's settle flag
//                  set; {sid, value, kNotAMember} otherwise
//   62727 -> 62983 the leave list, under the own uid

#include <cstdint>

#include "emulator/EmulatorRoutes.h"

class EmulatorGuildService {
public:
    static constexpr uint32_t kLeft = 0;
    static constexpr uint32_t kSettled = 0;
    static constexpr uint32_t kNotAMember = 1;
    // How long after leaving the guild's points are cleared.
    static constexpr uint32_t kClearJifenAfter = 30u * 24u * 3600u;

    static void addRoutes(EmulatorRoutes& routes);
};
