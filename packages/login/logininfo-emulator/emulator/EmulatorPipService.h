#pragma once

// The PIP services ("pipm"; user registration goes to "default") and the
// texts of the authentication service ("xauthd").
//
//   342  -> 598   allocate by name: {number, kPipOk, 0}; the same name from
//                 the same machine gets its number again; {0, kPipNameTaken
//                 or kPipNoName, 0}
//   2646 -> 2902  the same, second form: {name, number, result, 0, version}
//   854  -> 1110  refresh a channel: {result}
//   1366 -> 1622  release a channel's name (the channel keeps its number):
//                 {result}; kPipNotFound also when the name is not the
//                 channel's
//   1878 -> 2134  destroy a channel: {result}
//   1290 -> 1802  register a user: {its number as decimal text, kPipOk}, or
//                 {"", kPipNameTaken or kPipNoName}
//   9046 -> 9302  refresh a user: {result}
//   9558 -> 9814  destroy a user: {result}
//   361  -> 617   the auth token stored for the text; a new one,
//                 "tok-<text>-<uid>", is stored for a text without one
//   873  -> 1129  the generic information stored under the text as key, ""
//                 when none
//   1385 -> 1641  "key=value" stores the value: "ok"; any other text:
//                 "error: expected key=value"
//
// A channel or user is refreshed or destroyed only by the machine that made
// it (kPipOtherMachine otherwise). New channels are numbered from
// kFirstChannel, users from kFirstUser, above any number in use.

#include <cstdint>

#include "emulator/EmulatorRoutes.h"

class EmulatorPipService {
public:
    static constexpr uint16_t kPipOk = 0;
    static constexpr uint16_t kPipNotFound = 1;
    static constexpr uint16_t kPipOtherMachine = 2;
    static constexpr uint16_t kPipNameTaken = 3;
    static constexpr uint16_t kPipNoName = 4;

    static constexpr uint32_t kFirstChannel = 900001;
    static constexpr uint32_t kFirstUser = 800001;

    static void addRoutes(EmulatorRoutes& routes);
};
