/*
 * Copies the embedded bytes into a string on the first call and hands that same string to later
 * callers.
 */
#include "ServePage.h"

#include <cstddef>

extern const unsigned char kServePage[];
extern const std::size_t kServePageSize;

const std::string& ServePage::html() {
    static const std::string page(reinterpret_cast<const char*>(kServePage), kServePageSize);
    return page;
}
