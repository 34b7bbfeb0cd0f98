#pragma once

// The user-info service ("UInfo"; the invitation-code application goes to
// "default"): the own profile, profile updates and guild applications.
//
//   1795 -> 2051  the profile: ret 1 when the credential is refused; the own
//                 profile for the own uid; another user's public profile, or
//                 an empty set, for any other uid
//   515  -> 515   the body is a property set of changed keys; answers the
//                 whole profile with res 0, or the unchanged profile with one
//                 of the kUpdate* codes and a text
//   76547 -> 76803 the open applications
//   78083 -> 78339 apply: {sid, kApply* result}; records the reason
//   77571 -> 77827 pre-check: {sid, kApply* result}
//   79121 -> 102417 apply with an invitation code: {sid, asid, kApply* result,
//                 text}; the right code joins the guild at once
//   77059 -> 77315 withdraw: {sid}; removes the application

#include <cstdint>

#include "emulator/EmulatorRoutes.h"

class EmulatorUserService {
public:
    // Results of the profile update.
    static constexpr uint32_t kUpdateEmptyNick = 1;
    static constexpr uint32_t kUpdateKeyRefused = 2;  // a key the user cannot change

    // Results of apply, pre-check and invitation-code application.
    static constexpr uint32_t kApplyOk = 0;
    static constexpr uint32_t kApplyAlreadyMember = 1;
    static constexpr uint32_t kApplyNoSuchChannel = 2;
    static constexpr uint32_t kApplyAlreadyApplied = 3;  // pre-check only
    static constexpr uint32_t kApplyWrongCode = 4;       // invitation code only

    static void addRoutes(EmulatorRoutes& routes);
};
