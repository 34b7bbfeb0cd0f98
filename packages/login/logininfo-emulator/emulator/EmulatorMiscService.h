#pragma once

// Online status and client control ("onlineuser_ap"), the open link, roaming
// configuration and components and templates ("default").
//
//   46358 -> 46614  the account's other clients: their texts and numbers
//                   (empty lists for another uid)
//   46870 -> 47126  kick: {kKicked} and the client named by the first text
//                   is gone; {kNoSuchClient} otherwise
//   768466 -> 768210 the open link echoes: {0, 0, ruri 768466, the bytes
//                   received, "echo"}
//   272  -> 528     a roaming item: {uid, item, text} ("" when none is stored)
//   784  -> 1040    store a roaming item: {uid, item, true}; false and no
//                   change for another uid
//   1296 -> 1552    store an extended item: {uid, 0, first, item, kStored or
//                   kRefused}
//   426  -> 1962    compressed: {0, count, the descriptions of the asked
//                   components that exist (all when none is asked) one a
//                   line, their ids}
//   937  -> 1449    compressed: {0 or 1 when unknown, template id (the first
//                   number), name, body, the third number}
//   427  -> 683     {0 or 1 when the component (the first number) is
//                   unknown, first, second, third, fourth}
//   939             taken, not answered (the module handles no answer)

#include <cstdint>

#include "emulator/EmulatorRoutes.h"

class EmulatorMiscService {
public:
    static constexpr uint32_t kKicked = 0;
    static constexpr uint32_t kNoSuchClient = 1;
    static constexpr uint32_t kStored = 0;
    static constexpr uint32_t kRefused = 1;

    static void addRoutes(EmulatorRoutes& routes);
};
