#pragma once

// The channel-list service ("SList"): favourites, the guild list, session
// information and the quick list. Entries are filled from the channel
// directory, so that added channels get their real names.
//
//   4614 -> 4870  the favourites
//   2311 -> 2567  the guilds with the account's roles (empty for another uid)
//   5126 -> 5126  add a favourite (keeps an existing remark); a sid outside
//                 the directory is answered with kNoSuchChannel, the request
//                 echoed, and nothing changes
//   1286 -> 1286  remove a favourite: {sid, 0}
//   4102 -> 4358  remark: {0, sid, remark}, or {1, sid, remark} and no change
//                 for a channel that is not a favourite
//   18183 -> 18183 the channel as a property set (kNoSuchChannel with only
//                 the sid for a sid outside the directory)
//   2054 -> 2310  the quick list
//   2566 -> 2822  add a quick-list entry (kNoSuchChannel as for 5126)
//   3078 -> 3334  remove a quick-list entry

#include <cstdint>

#include "emulator/EmulatorRoutes.h"

class EmulatorSlistService {
public:
    // The result code of an answer about a channel the directory lacks.
    static constexpr uint32_t kNoSuchChannel = 404;

    static void addRoutes(EmulatorRoutes& routes);
};
