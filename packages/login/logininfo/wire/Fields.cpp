/*
 * Reports a rejected value as an exception naming what was expected.
 */
#include "sox/Fields.h"

#include <stdexcept>
#include <string>

namespace sox::detail {

void badValue(const char* expected) { throw std::invalid_argument(std::string("expected ") + expected); }

}  // namespace sox::detail
