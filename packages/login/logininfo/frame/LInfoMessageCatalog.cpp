#include "frame/LInfoMessageCatalog.h"

#include "account/LInfoUserMessages.h"
#include "lists/LInfoGuildMessages.h"
#include "lists/LInfoQlistMessages.h"
#include "lists/LInfoSlistMessages.h"
#include "sox/PropSet.h"
#include "wire/LInfoCommonMessages.h"

template <class M>
void LInfoMessageCatalog::addRequest(uint32_t uri, const char* name) {
    m_requests[uri] = Entry{uri, name, []() -> std::unique_ptr<sox::Marshallable> { return std::make_unique<M>(); }};
}

template <class M>
void LInfoMessageCatalog::addResponse(uint32_t uri, const char* name) {
    m_responses[uri] = Entry{uri, name, []() -> std::unique_ptr<sox::Marshallable> { return std::make_unique<M>(); }};
}

#define LINFO_REQUEST(uri, type) addRequest<type>(uri, #type)
#define LINFO_RESPONSE(uri, type) addResponse<type>(uri, #type)

LInfoMessageCatalog::LInfoMessageCatalog() {
    // ---- own profile and applications
    LINFO_REQUEST(1795, PGetAndCheckUInfoReq);
    LINFO_REQUEST(76547, PUint32);
    LINFO_REQUEST(77059, PUint32);
    LINFO_REQUEST(77571, PUint32);
    LINFO_REQUEST(78083, PUint32String);
    LINFO_REQUEST(79121, PUint32String);
    LINFO_RESPONSE(515, PUpdateUInfoRes);
    LINFO_RESPONSE(2051, PGetAndCheckUInfoRes);
    LINFO_RESPONSE(76803, PApplyListRes);
    LINFO_RESPONSE(77315, PUint32);
    LINFO_RESPONSE(77827, PUint32Pair);
    LINFO_RESPONSE(78339, PUint32Pair);
    LINFO_RESPONSE(78595, PServerNotice);
    LINFO_RESPONSE(78851, PString);
    LINFO_RESPONSE(102417, PInviteCodeApplyRes);

    // ---- favourite and guild lists
    LINFO_REQUEST(1286, PRemoveSess);
    LINFO_REQUEST(2311, PSyncMListReq);
    LINFO_REQUEST(4102, PRemarkSListSidName);
    LINFO_REQUEST(4614, PEmpty);
    LINFO_REQUEST(5126, PAddSess);
    LINFO_REQUEST(18183, PSessionInfoReq);
    LINFO_RESPONSE(1286, PRemoveSess);
    LINFO_RESPONSE(2054, PEmpty);
    LINFO_RESPONSE(2567, PSyncMListRes);
    LINFO_RESPONSE(4358, PRemarkSListSidName);
    LINFO_RESPONSE(4870, PSyncSListRes);
    LINFO_RESPONSE(5126, PAddSess);
    LINFO_RESPONSE(18183, PropSet);

    // ---- quick list
    LINFO_REQUEST(2054, PEmpty);
    LINFO_REQUEST(2566, PQListItem);
    LINFO_REQUEST(3078, PQListItem);
    LINFO_RESPONSE(2310, PSyncQListRes);
    LINFO_RESPONSE(2822, PQListItem);
    LINFO_RESPONSE(3334, PQListItem);

    // ---- guilds
    LINFO_REQUEST(18695, PLeaveGuildReq);
    LINFO_REQUEST(19975, PSettleGuildReq);
    LINFO_REQUEST(20743, PGetGuildInfoReq);
    LINFO_REQUEST(62727, PSyncLeaveListReq);
    LINFO_RESPONSE(18695, PLeaveGuildRes);
    LINFO_RESPONSE(19975, PSettleGuildRes);
    LINFO_RESPONSE(20999, PGetGuildInfoRes);
    LINFO_RESPONSE(62983, PSyncLeaveListRes);
}

#undef LINFO_REQUEST
#undef LINFO_RESPONSE

const LInfoMessageCatalog& LInfoMessageCatalog::instance() {
    static const LInfoMessageCatalog catalog;
    return catalog;
}

const LInfoMessageCatalog::Entry* LInfoMessageCatalog::request(uint32_t uri) const {
    auto it = m_requests.find(uri);
    return it == m_requests.end() ? nullptr : &it->second;
}

const LInfoMessageCatalog::Entry* LInfoMessageCatalog::response(uint32_t uri) const {
    auto it = m_responses.find(uri);
    return it == m_responses.end() ? nullptr : &it->second;
}

std::vector<uint32_t> LInfoMessageCatalog::requestUris() const {
    std::vector<uint32_t> out;
    for (const auto& [uri, e] : m_requests) out.push_back(uri);
    return out;
}

std::vector<uint32_t> LInfoMessageCatalog::responseUris() const {
    std::vector<uint32_t> out;
    for (const auto& [uri, e] : m_responses) out.push_back(uri);
    return out;
}
