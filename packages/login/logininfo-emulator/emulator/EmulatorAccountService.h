#pragma once

// The account services: air tickets, the beginner check and data pushes
// ("default"), the safety level ("acct_safety").
//
//   376   -> 632   {0, sid, ticket}, or {kNoSuchTicket, 0, ticket}
//   888   -> 1144  {0, ticket -> sid for the tickets that are known}
//   1138  -> 1394  {200, level, value2, text1, text2}
//   28393 -> 28649 {the beginner flag, a text} for the own uid and account
//                  name; {false, "unknown account"} otherwise
//   2771, 4819, 65964 taken, not answered (the module handles no answer);
//                  2771 is received by "antiserver", "anticentralservice",
//                  "antipindaosvr" or "default"

#include <cstdint>

#include "emulator/EmulatorRoutes.h"

class EmulatorAccountService {
public:
    static constexpr uint16_t kNoSuchTicket = 1;

    static void addRoutes(EmulatorRoutes& routes);
};
