#include "frame/LInfoResHandler.h"

LInfoResHandler::LInfoResHandler(LInfoContext* context) : m_pContext(context) {}

LInfoResHandler::~LInfoResHandler() = default;
