/*
 * Marks symbols for export only when LINFOWIRE_BUILD is defined.
 */
#pragma once

#if defined(LINFOWIRE_BUILD)
/* Keeps marked symbols exported even under -fvisibility=hidden. */
#define LINFOWIRE_API __attribute__((visibility("default")))
#else
#define LINFOWIRE_API
#endif
