#include "frame/LInfoSender.h"

#include <map>
#include <string_view>

#include "LInfoContext.h"
#include "LInfoModule.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginProtoHost.h"

namespace {

// The back-end services a request can be addressed to.
constexpr const char* kServiceNames[33] = {
    "channelAuther",     "channelInfo",       "channelUserInfo",   "hugeChannelQuery",  "channelMaixu",
    "channelRoler",      "channelSessRole",   "chatCtrl",          "textchat",          "mediaAlloc",
    "videoAlloc",        "UInfo",             "stats",             "SList",             "SDB",
    "acct_safety",       "antiserver",        "anticentralservice", "antipindaosvr",    "onlineuser_ap",
    "apol_u2u",          "pipm",              "xauthd",            "xjgw",              "xc_server_daemond",
    "channelSearch",     "channelSmanager",   "channelAutherTest", "channelOnlineTest", "channelSearchTest",
    "channelInfoTest",   "aplbs_mgr",         "default",
};

enum Service : uint8_t { kUInfo = 11, kSList = 13, kAcctSafety = 15, kOnlineUserAp = 19, kPipm = 21, kXauthd = 22,
                         kDefault = 32 };

constexpr bool named(Service service, std::string_view name) { return kServiceNames[service] == name; }
static_assert(named(kUInfo, "UInfo") && named(kSList, "SList") && named(kAcctSafety, "acct_safety") &&
                  named(kOnlineUserAp, "onlineuser_ap") && named(kPipm, "pipm") && named(kXauthd, "xauthd") &&
                  named(kDefault, "default"),
              "each service number names its service");

const std::map<uint32_t, uint8_t>& routes() {
    static const std::map<uint32_t, uint8_t> table = {
        {515, kUInfo},      {1795, kUInfo},     {76547, kUInfo},    {77059, kUInfo},   {77571, kUInfo},
        {78083, kUInfo},    {1286, kSList},     {2054, kSList},     {2566, kSList},    {3078, kSList},
        {4102, kSList},     {4614, kSList},     {5126, kSList},     {2311, kSList},    {18183, kSList},
        {18695, kSList},    {19975, kSList},    {20743, kSList},    {62727, kSList},   {1138, kAcctSafety},
        {46358, kOnlineUserAp}, {46870, kOnlineUserAp}, {342, kPipm}, {854, kPipm},    {1366, kPipm},
        {1878, kPipm},      {2646, kPipm},      {9046, kPipm},      {9558, kPipm},     {361, kXauthd},
        {873, kXauthd},     {1385, kXauthd},
    };
    return table;
}

}  // namespace

std::string LInfoSender::routeService(uint32_t uri) {
    const auto& table = routes();
    auto it = table.find(uri);
    return kServiceNames[it == table.end() ? uint8_t{kDefault} : it->second];
}

void LInfoSender::send(uint32_t uri, const sox::Marshallable* message) {
    LInfoSendRecord record;
    record.id = linfo::kSendMessage;
    record.uri = uri;
    record.payload = message;
    record.service = routeService(uri);
    deliver(&record);
}

void LInfoSender::sendRaw(uint32_t uri, const std::string* packedBytes, std::string service) {
    LInfoSendRecord record;
    record.id = linfo::kSendRaw;
    record.uri = uri;
    record.payload = packedBytes;
    record.service = service.empty() ? routeService(uri) : std::move(service);
    deliver(&record);
}

void LInfoSender::deliver(const LInfoSendRecord* record) {
    LInfoModule& module = *m_pContext->module();
    // A released module sends nothing more.
    if (module.released()) return;
    try {
        m_pContext->host()->sendRequest(record);
    } catch (...) {
        // The module goes on as if the request had gone out, so that its
        // retry tasks stay armed; the host hears its exception when its
        // call into the module returns.
        module.holdHostException(std::current_exception());
    }
}
