#include "frame/LInfoSession.h"

#include "LInfoContext.h"
#include "logininfo/LInfoIds.h"
#include "protocomm/ILoginProtoHost.h"

uint32_t LInfoSession::number(int key) const {
    const void* value = nullptr;
    m_context->host()->getProperty(key, &value);
    return *static_cast<const uint32_t*>(value);
}

std::string LInfoSession::text(int key) const {
    const void* value = nullptr;
    m_context->host()->getProperty(key, &value);
    return *static_cast<const std::string*>(value);
}

uint32_t LInfoSession::uid() const { return number(linfo::kPropUid); }
std::string LInfoSession::cookie() const { return text(linfo::kPropCookie); }
uint32_t LInfoSession::wanIp() const { return number(linfo::kPropWanIp); }
uint32_t LInfoSession::value106() const { return number(linfo::kPropValue106); }
std::string LInfoSession::udb() const { return text(linfo::kPropUdb); }
std::string LInfoSession::passwd() const { return text(linfo::kPropPasswd); }
std::string LInfoSession::clientVersion() const { return text(linfo::kPropClientVersion); }
