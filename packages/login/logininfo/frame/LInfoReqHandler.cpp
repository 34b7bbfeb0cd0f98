#include "frame/LInfoReqHandler.h"

#include "frame/LInfoLog.h"
#include "logininfo/LInfoRequests.h"

LInfoReqHandler::LInfoReqHandler(LInfoContext* context) : m_pContext(context) {}

LInfoReqHandler::~LInfoReqHandler() { linfo::log<"LInfoReqHandler::~LInfoReqHandler">(); }

void LInfoReqHandler::dispatch(const LInfoRequest* record) {
    if (!record) return;
    // The id is read through the common base, before the full type is known. The handler runs to
    // its end before dispatch() returns, so the record and what it points to must stay alive for
    // that time. Nothing is caught here: an exception from a manager goes on to the caller.
    if (auto handler = m_handlers.find(record->id)) handler(*this, record);
}
