#pragma once

// The built-in demo account: uid 1001, account name "demo", a directory of
// eight channels (two with non-ASCII names), four favourites, three guilds
// with different roles, one quick-list entry, one old leave-list entry (the
// account was removed by an administrator) and one open application; two
// roaming items, two components and a template, two air tickets, a safety
// level, two other clients online, a PIP channel and a PIP user made on
// another machine, an auth token and two generic-information keys.
// packages/login/logininfo-emulator/demo-account.json holds the same state
// as a file.

#include "emulator/EmulatorState.h"

class DemoAccount {
public:
    static EmulatorState state();
};
