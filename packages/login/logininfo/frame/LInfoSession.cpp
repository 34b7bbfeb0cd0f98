#include "frame/LInfoSession.h"

#include "frame/LInfoContext.h"
#include "logininfo/LInfoIds.h"
#include "protocomm/ILoginProtoHost.h"

// A host that leaves the out value unwritten (it does not know the key)
// answers 0 or the empty string.
uint32_t LInfoSession::number(int key) const {
    // Starts as null so that an unwritten key can be told from a stored 0.
    const void* value = nullptr;
    m_pContext->host()->getProperty(key, &value);
    return value ? *static_cast<const uint32_t*>(value) : 0;
}

std::string LInfoSession::text(int key) const {
    std::string out;
    text(key, out);
    return out;
}

void LInfoSession::text(int key, std::string& out) const {
    const void* value = nullptr;
    m_pContext->host()->getProperty(key, &value);
    if (value) {
        out.assign(*static_cast<const std::string*>(value));
    } else {
        // Without this, a reused `out` would keep its earlier text and pass it off as the answer.
        out.clear();
    }
}

uint32_t LInfoSession::uid() const { return number(linfo::kPropUid); }
std::string LInfoSession::cookie() const { return text(linfo::kPropCookie); }
uint32_t LInfoSession::wanIp() const { return number(linfo::kPropWanIp); }
uint32_t LInfoSession::value106() const { return number(linfo::kPropValue106); }
std::string LInfoSession::udb() const { return text(linfo::kPropUdb); }
void LInfoSession::passwd(std::string& out) const { text(linfo::kPropPasswd, out); }
std::string LInfoSession::clientVersion() const { return text(linfo::kPropClientVersion); }
