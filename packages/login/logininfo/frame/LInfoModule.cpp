#include "frame/LInfoModule.h"

#include <utility>

#include "frame/LInfoContext.h"
#include "frame/LInfoCallScope.h"
#include "frame/LInfoReqHandler.h"
#include "frame/LInfoResHandler.h"
#include "logininfo/LInfoRequests.h"

LInfoModule::LInfoModule(ILoginProtoHost* host) : m_host(host), m_pContext(nullptr) {
    m_pContext = new LInfoContext(this, host);
}

LInfoModule::~LInfoModule() { delete m_pContext; }

uint32_t LInfoModule::getResUriCount() { return m_pContext->resHandler()->count(); }
void LInfoModule::getResUris(uint32_t* out) { m_pContext->resHandler()->list(out); }
uint32_t LInfoModule::getReqIdCount() { return m_pContext->reqHandler()->count(); }
void LInfoModule::getReqIds(uint32_t* out) { m_pContext->reqHandler()->list(out); }
uint32_t LInfoModule::getReservedValue() { return 0; }

void LInfoModule::onResponse(IProtoPacket* packet) {
    LInfoCallScope call(this);
    m_pContext->resHandler()->dispatch(packet);
    call.finish();
}

void LInfoModule::onRequest(const void* record) {
    LInfoCallScope call(this);
    m_pContext->reqHandler()->dispatch(static_cast<const LInfoRequest*>(record));
    call.finish();
}

void LInfoModule::release() {
    if (m_depth == 0) {
        delete this;
        return;
    }
    m_released = true;
}

void LInfoModule::leaveOutermostCall() noexcept {
    m_hostException = nullptr;
    if (m_released) delete this;
}

void LInfoModule::holdHostException(std::exception_ptr e) noexcept {
    if (!m_hostException) m_hostException = std::move(e);
}

std::exception_ptr LInfoModule::takeHostExceptionIfOutermost() noexcept {
    return m_depth == 1 ? std::exchange(m_hostException, nullptr) : nullptr;
}
