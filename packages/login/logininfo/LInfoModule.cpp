#include "LInfoModule.h"

#include "LInfoContext.h"
#include "frame/LInfoReqHandler.h"
#include "frame/LInfoResHandler.h"
#include "logininfo/LInfoRequests.h"

LInfoModule::LInfoModule(ILoginProtoHost* host) : m_host(host), m_context(nullptr) {
    m_context = new LInfoContext(this, host);
}

LInfoModule::~LInfoModule() { delete m_context; }

uint32_t LInfoModule::getResUriCount() { return m_context->resHandler()->count(); }
void LInfoModule::getResUris(uint32_t* out) { m_context->resHandler()->list(out); }
uint32_t LInfoModule::getReqIdCount() { return m_context->reqHandler()->count(); }
void LInfoModule::getReqIds(uint32_t* out) { m_context->reqHandler()->list(out); }
uint32_t LInfoModule::getReservedValue() { return 0; }
void LInfoModule::onResponse(IProtoPacket* packet) { m_context->resHandler()->dispatch(packet); }
void LInfoModule::onRequest(const void* record) {
    m_context->reqHandler()->dispatch(static_cast<const LInfoRequest*>(record));
}
