#pragma once

/// \file
/// The export mark of liblogininfo-fmutility's symbols.

#if defined(FMUTILITY_BUILD)
/// Marks a function that liblogininfo-fmutility exports (the libraries hide
/// every other symbol); empty for its users.
#define FMUTILITY_API __attribute__((visibility("default")))
#else
#define FMUTILITY_API
#endif
