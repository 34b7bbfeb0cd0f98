/*
 * Stays registered with the host for its own lifetime and runs the handler that matches a record's
 * id, inside a call scope.
 */
#include "frame/LInfoHostObserver.h"

#include <cstdint>
#include <cstring>

#include "frame/LInfoContext.h"
#include "frame/LInfoCallScope.h"
#include "protocomm/ILoginProtoHost.h"

LInfoHostObserver::LInfoHostObserver(LInfoContext* context) : m_pContext(context) {
    m_pContext->host()->addObserver(this);
}

LInfoHostObserver::~LInfoHostObserver() { m_pContext->host()->removeObserver(this); }

void LInfoHostObserver::onHostEvent(const void* record) {
    if (!record) return;
    uint32_t id = 0;
    // The id is the record's first four bytes; copying them needs no knowledge of the record's
    // type or alignment.
    std::memcpy(&id, record, sizeof(id));
    auto handler = m_handlers.find(id);
    if (!handler) return;
    LInfoCallScope call(m_pContext->module());
    handler(*this, record);
    call.finish();
}
