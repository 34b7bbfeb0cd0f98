#pragma once

// The scenario that `logininfo-sim demo` plays: a whole session of the demo
// account against the emulator.
extern const char* const kDemoScenario;
