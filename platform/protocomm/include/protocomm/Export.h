/*
 * Exports marked symbols while PROTOCOMM_BUILD is defined; otherwise the macro is empty.
 */
#pragma once

#if defined(PROTOCOMM_BUILD)
#define PROTOCOMM_API __attribute__((visibility("default")))
#else
#define PROTOCOMM_API
#endif
