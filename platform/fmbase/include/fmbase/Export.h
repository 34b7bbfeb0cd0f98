/*
 * Gives marked symbols default visibility when FMBASE_BUILD is defined; otherwise expands to
 * nothing.
 */
#pragma once

#if defined(FMBASE_BUILD)
#define FMBASE_API __attribute__((visibility("default")))
#else
#define FMBASE_API
#endif
