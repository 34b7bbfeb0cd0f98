#pragma once

/// \file
/// The export mark of liblogininfo-wire's symbols.

#if defined(LINFOWIRE_BUILD)
/// Marks a class or function that liblogininfo-wire exports (the libraries
/// hide every other symbol); empty for its users.
#define LINFOWIRE_API __attribute__((visibility("default")))
#else
#define LINFOWIRE_API
#endif
