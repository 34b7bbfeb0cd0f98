/*
 * Exports marked symbols while FMUTILITY_BUILD is defined; otherwise the macro is empty.
 */
#pragma once

#if defined(FMUTILITY_BUILD)
#define FMUTILITY_API __attribute__((visibility("default")))
#else
#define FMUTILITY_API
#endif
