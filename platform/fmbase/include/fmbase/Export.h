#pragma once

/// \file
/// The export mark of liblogininfo-fmbase's symbols.

#if defined(FMBASE_BUILD)
/// Marks a class or function that liblogininfo-fmbase exports (the libraries
/// hide every other symbol); empty for its users.
#define FMBASE_API __attribute__((visibility("default")))
#else
#define FMBASE_API
#endif
