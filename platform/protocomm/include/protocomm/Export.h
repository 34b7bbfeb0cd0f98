#pragma once

/// \file
/// The export mark of liblogininfo-protocomm's symbols.

#if defined(PROTOCOMM_BUILD)
/// Marks a class or function that liblogininfo-protocomm exports (the
/// libraries hide every other symbol); empty for its users.
#define PROTOCOMM_API __attribute__((visibility("default")))
#else
#define PROTOCOMM_API
#endif
