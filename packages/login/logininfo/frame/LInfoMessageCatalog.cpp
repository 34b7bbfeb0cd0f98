#include "frame/LInfoMessageCatalog.h"

#include "account/LInfoUserMessages.h"
#include "lists/LInfoGuildMessages.h"
#include "lists/LInfoQlistMessages.h"
#include "lists/LInfoSlistMessages.h"
#include "misc/LInfoMiscMessages.h"
#include "pip/LInfoPipMessages.h"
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

    // ---- online status, client control and the open link
    LINFO_REQUEST(46358, PGetOnlineSt);
    LINFO_REQUEST(46870, PKickSomeClient);
    LINFO_RESPONSE(14184, POnlineStatusNotify);
    LINFO_RESPONSE(46614, PGetOnlineStRes);
    LINFO_RESPONSE(47126, PUint32);
    LINFO_RESPONSE(768210, PXjopenLinkdDown);

    // ---- roaming configuration
    LINFO_REQUEST(272, PUint32Pair);
    LINFO_REQUEST(784, PRoamingData);
    LINFO_REQUEST(1296, PSetRoamConfig2);
    LINFO_RESPONSE(528, PRoamingData);
    LINFO_RESPONSE(1040, PSetRoamingDataRes);
    LINFO_RESPONSE(1552, PSetRoamingDataRes2);

    // ---- components and templates
    LINFO_REQUEST(426, PGetComponentInfo);
    LINFO_REQUEST(427, PComponentDownload);
    LINFO_REQUEST(937, PGetTemplateInfo);
    LINFO_REQUEST(939, PComponentDownload2);
    LINFO_RESPONSE(683, PComponentDownloadRes);
    LINFO_RESPONSE(1449, PGetTemplateInfoRes);
    LINFO_RESPONSE(1962, PGetZipComponentInfoBigRes);

    // ---- account services
    LINFO_REQUEST(376, PUint32);
    LINFO_REQUEST(888, PAirTicketBatchGetSid);
    LINFO_REQUEST(1138, PUint32);
    LINFO_REQUEST(2771, PTextPair);
    LINFO_REQUEST(4819, PPushDataToServer);
    LINFO_REQUEST(28393, PTextPair);
    LINFO_REQUEST(65964, PString);
    LINFO_RESPONSE(632, PAirTicketGetSidRes);
    LINFO_RESPONSE(1144, PAirTicketBatchGetSidRes);
    LINFO_RESPONSE(1368, PPushVersionInfo);
    LINFO_RESPONSE(1394, PGetQuerySafetyLevelRes);
    LINFO_RESPONSE(3027, PTextPair);
    LINFO_RESPONSE(28649, PCheckBeginnerRes);
    LINFO_RESPONSE(33028, PUint32String);

    // ---- PIP channels, users and generic information
    LINFO_REQUEST(342, PPipAllocateChannel);
    LINFO_REQUEST(361, PString);
    LINFO_REQUEST(854, PUint32String);
    LINFO_REQUEST(873, PString);
    LINFO_REQUEST(1290, PPipRegisterUser);
    LINFO_REQUEST(1366, PPipReleaseChannelName);
    LINFO_REQUEST(1385, PString);
    LINFO_REQUEST(1878, PUint32String);
    LINFO_REQUEST(2646, PPipAllocateChannel20);
    LINFO_REQUEST(9046, PUint32String);
    LINFO_REQUEST(9558, PUint32String);
    LINFO_RESPONSE(598, PPipAllocateChannelResp);
    LINFO_RESPONSE(617, PString);
    LINFO_RESPONSE(1110, PPipResp);
    LINFO_RESPONSE(1129, PString);
    LINFO_RESPONSE(1622, PPipResp);
    LINFO_RESPONSE(1641, PString);
    LINFO_RESPONSE(1802, PRegisterFenmarUdbRes);
    LINFO_RESPONSE(2134, PPipResp);
    LINFO_RESPONSE(2902, PPipAllocateChannel20Resp);
    LINFO_RESPONSE(9302, PPipResp);
    LINFO_RESPONSE(9814, PPipResp);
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
