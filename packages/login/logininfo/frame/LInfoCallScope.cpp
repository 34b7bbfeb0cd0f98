#include "frame/LInfoCallScope.h"

#include "LInfoModule.h"

LInfoCallScope::LInfoCallScope(LInfoModule* module) noexcept : m_module(module) { m_module->enterCall(); }

LInfoCallScope::~LInfoCallScope() { m_module->leaveCall(); }

void LInfoCallScope::finish() {
    if (std::exception_ptr held = m_module->takeHostExceptionIfOutermost()) std::rethrow_exception(held);
}
