/*
 * Rethrows the held exception; finish() first checks that one exists.
 */
#include "frame/LInfoCallScope.h"

#include <exception>

void LInfoCallScope::rethrowHeld() { std::rethrow_exception(m_module->takeHostExceptionIfOutermost()); }
