#include "frame/LInfoSender.h"

#include <map>
#include <string_view>

#include "frame/LInfoContext.h"
#include "frame/LInfoModule.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginProtoHost.h"

namespace {

// The back-end services a request can be addressed to.
constexpr const char* kServiceNames[33] = {
    "channelAuther",
    "channelInfo",
    "channelUserInfo",
    "hugeChannelQuery",
    "channelMaixu",
    "channelRoler",
    "channelSessRole",
    "chatCtrl",
    "textchat",
    "mediaAlloc",
    "videoAlloc",
    "UInfo",
    "stats",
    "SList",
    "SDB",
    "acct_safety",
    "antiserver",
    "anticentralservice",
    "antipindaosvr",
    "onlineuser_ap",
    "apol_u2u",
    "pipm",
    "xauthd",
    "xjgw",
    "xc_server_daemond",
    "channelSearch",
    "channelSmanager",
    "channelAutherTest",
    "channelOnlineTest",
    "channelSearchTest",
    "channelInfoTest",
    "aplbs_mgr",
    "default",
};

// Where each request goes: the service of its exchange.
const std::map<uint32_t, std::string_view>& routes() {
    static const std::map<uint32_t, std::string_view> table = {
#define LINFO_ROUTE(uri_, service_, message_) {linfo::uri::uri_, service_},
        LINFO_REQUESTS(LINFO_ROUTE)
#undef LINFO_ROUTE
    };
    return table;
}

// Every service a row names is one of the back end's.
constexpr bool known(std::string_view service) {
    for (const char* name : kServiceNames) {
        if (service == name) return true;
    }
    return false;
}
#define LINFO_KNOWN_SERVICE(uri_, service_, message_) \
    static_assert(known(service_), "the service of a request is one of the back end's");
LINFO_REQUESTS(LINFO_KNOWN_SERVICE)
#undef LINFO_KNOWN_SERVICE

}  // namespace

std::string LInfoSender::routeService(uint32_t uri) {
    const auto& table = routes();
    auto it = table.find(uri);
    return std::string(it == table.end() ? std::string_view("default") : it->second);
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
