#include "misc/LInfoMiscMgr.h"

#include <utility>

#include "frame/LInfoContext.h"
#include "frame/LInfoLog.h"
#include "frame/LInfoSender.h"
#include "frame/LInfoSession.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"
#include "protocol/LInfoMiscMessages.h"
#include "protocomm/ILoginProtoHost.h"

namespace {

// The safety-level answer carries its own result code besides the packet's.
constexpr uint16_t kSafetyLevelOk = 200;

// The services a keyed data push can address by its key, compared in this
// order with the whole key.
struct AntiService {
    // Compared by content, since the other side of the comparison is a std::string.
    const char* key;
    const char* service;
};
constexpr AntiService kAntiServices[] = {
    {"itna/biz", "antiserver"},
    {"itna/cbiz", "anticentralservice"},
    {"itna/pbiz", "antipindaosvr"},
};

}  // namespace

// The handlers pass the address of a local variable, so the host must be done with the record, and
// with whatever it points to, when postEvent returns.
void LInfoMiscMgr::post(const void* record) { m_pContext->host()->postEvent(record); }

// ---- online status and client control ---------------------------------------

void LInfoMiscMgr::getOnlineStatus(const std::string& text) {
    linfo::log<"LInfoMiscMgr::getOnlineStatus">();
    PGetOnlineSt req;
    req.uid = m_pContext->session()->uid();
    req.text = text;
    m_pContext->sender()->send<linfo::uri::kGetOnlineStatus>(req);
}

void LInfoMiscMgr::kickSomeClient(const std::string& first, const std::string& second) {
    PKickSomeClient req;
    req.uid = m_pContext->session()->uid();
    req.first = first;
    req.second = second;
    m_pContext->sender()->send<linfo::uri::kKickSomeClient>(req);
}

void LInfoMiscMgr::sendXJOpenLinkMsg(const std::string& packet) {
    linfo::log<"LInfoMiscMgr::sendXJOpenLinkMsg">();
    // The caller's bytes go out as they are: no message is built around them and no uid is added.
    m_pContext->sender()->sendRaw<linfo::uri::kOpenLinkUp>(packet);
}

void LInfoMiscMgr::onGetOnlineStRes(const PGetOnlineStRes& res) {
    linfo::log<"LInfoMiscMgr::onGetOnlineStRes">();
    LInfoEvtGetOnlineSt e;
    e.texts = res.texts;
    e.numbers = res.numbers;
    post(&e);
}

void LInfoMiscMgr::onOnlineStatusNotify(const POnlineStatusNotify& res) {
    linfo::log<"onOnlineStatusNotify, state=">(res.state);
    linfo::log<"onOnlineStatusNotify, platform=">(res.platform);
    linfo::log<"onOnlineStatusNotify, client=">(res.client);
    linfo::log<"onOnlineStatusNotify, appId=">(res.appId);
    linfo::log<"onOnlineStatusNotify, appDescription=">(res.appDescription);
    linfo::log<"onOnlineStatusNotify, clientFrom=">(res.clientFrom);
    // The last three fields may be absent from the packet. They then keep their defaults, so an
    // appId of 0 in the event can mean either a real 0 or no appId at all.
    LInfoEvtOnlineStatusNotify e;
    e.state = res.state;
    e.platform = res.platform;
    e.client = res.client;
    e.appId = res.appId;
    e.appDescription = res.appDescription;
    e.clientFrom = res.clientFrom;
    post(&e);
}

void LInfoMiscMgr::onKickSomeClientRes(const PUint32& res) {
    linfo::log<"LInfoMiscMgr::onKickSomeClientRes">();
    LInfoEvtKickSomeClient e;
    // The number is passed on unjudged; the user interface has to tell success from failure.
    e.result = res.value;
    post(&e);
}

// The user interface gets the packet packed again, not its fields.
void LInfoMiscMgr::onXjopenLinkdDown(const PXjopenLinkdDown& res) {
    linfo::log<"LInfoMiscMgr::onXjopenLinkdDown, ruri=">(res.ruri);
    LInfoEvtXjopenLinkdDown e;
    // The event owns this string, unlike the records below that point into the message.
    e.packed = sox::packToString(res);
    post(&e);
}

// ---- roaming configuration ------------------------------------------------------

void LInfoMiscMgr::syncRoamConfig(uint32_t item) {
    linfo::log<"LInfoMiscMgr::syncRoamConfig">();
    // The pair's members have neutral names, so the order matters: the uid goes first and the item
    // number second.
    PUint32Pair req;
    req.first = m_pContext->session()->uid();
    req.second = item;
    m_pContext->sender()->send<linfo::uri::kSyncRoamConfig>(req);
}

void LInfoMiscMgr::setRoamConfig(uint32_t item, const std::string& text) {
    linfo::log<"LInfoMiscMgr::setRoamConfig">();
    PRoamingData req;
    req.first = m_pContext->session()->uid();
    req.second = item;
    req.text = text;
    m_pContext->sender()->send<linfo::uri::kSetRoamConfig>(req);
}

void LInfoMiscMgr::setRoamConfig2(uint32_t first, uint32_t second, uint64_t value, const std::string& text) {
    linfo::log<"LInfoMiscMgr::setRoamConfig2">();
    // The order on the wire comes from the message's fields(), not from these assignments, so
    // rearranging them here changes nothing that is sent.
    PSetRoamConfig2 req;
    req.first = first;
    req.uid = m_pContext->session()->uid();
    req.second = second;
    req.value = value;
    req.text = text;
    m_pContext->sender()->send<linfo::uri::kSetRoamConfig2>(req);
}

void LInfoMiscMgr::onSyncRoamingDataRes(const PRoamingData& res) {
    linfo::log<"LInfoMiscMgr::onSyncRoamingDataRes">();
    // The answer's first number is not handed on; the event carries only the second number and the
    // text.
    LInfoEvtSyncRoamingData e;
    e.second = res.second;
    e.text = res.text;
    post(&e);
}

void LInfoMiscMgr::onSetRoamingDataRes(const PSetRoamingDataRes& res) {
    linfo::log<"LInfoMiscMgr::onSetRoamingDataRes">();
    LInfoEvtSetRoamingData e;
    e.second = res.second;
    e.flag = res.flag ? 1 : 0;
    post(&e);
}

void LInfoMiscMgr::onSetRoamingDataRes2(const PSetRoamingDataRes2& res) {
    linfo::log<"LInfoMiscMgr::onSetRoamingDataRes2">();
    LInfoEvtSetRoamingData2 e;
    // The first two numbers of the answer are dropped; the event's members keep the numbering of
    // the message.
    e.value3 = res.value3;
    e.value4 = res.value4;
    e.value5 = res.value5;
    post(&e);
}

// ---- components and templates ---------------------------------------------------

void LInfoMiscMgr::getComponentInfo(const std::vector<LInfoComponentItem>& items) {
    linfo::log<"LInfoMiscMgr::getComponentInfo">();
    PGetComponentInfo req;
    req.kind = 1;
    req.uid = m_pContext->session()->uid();
    req.zero = 0;
    // The field is two bytes wide, so the cast keeps the low 16 bits: 70000 would be sent as 4464.
    // The other requests that carry this value cut it the same way.
    req.value106 = static_cast<uint16_t>(m_pContext->session()->value106());
    req.wanIp = m_pContext->session()->wanIp();
    // The final size is known, so the vector allocates once. With no items the request is still
    // sent, holding an empty list.
    req.items.reserve(items.size());
    for (const LInfoComponentItem& item : items) {
        PUint32String entry;
        entry.value = item.number;
        entry.text = item.text;
        // The entry is rebuilt on each pass, so its text can be moved out instead of being copied
        // a second time.
        req.items.push_back(std::move(entry));
    }
    m_pContext->sender()->send<linfo::uri::kGetComponentInfo>(req);
}

void LInfoMiscMgr::getTemplateInfo(uint32_t first, uint32_t second, const std::string& text, uint32_t third) {
    PGetTemplateInfo req;
    req.kind = 2;
    req.uid = m_pContext->session()->uid();
    req.first = first;
    req.second = second;
    req.third = third;
    req.value106 = static_cast<uint16_t>(m_pContext->session()->value106());
    req.text = text;
    // The message's last text is never assigned, but it is still a field on the wire and goes out
    // empty.
    m_pContext->sender()->send<linfo::uri::kGetTemplateInfo>(req);
}

void LInfoMiscMgr::componentDownload(uint32_t first, uint32_t second, uint16_t third, uint32_t fourth) {
    PComponentDownload req;
    req.kind = 0;
    req.uid = m_pContext->session()->uid();
    req.first = first;
    req.second = second;
    req.fourth = fourth;
    req.value106 = static_cast<uint16_t>(m_pContext->session()->value106());
    // Two bytes on the wire here and one in componentDownload2; the rest of the two messages is
    // the same.
    req.third = third;
    m_pContext->sender()->send<linfo::uri::kComponentDownload>(req);
}

void LInfoMiscMgr::componentDownload2(uint32_t first, uint32_t second, uint8_t third, uint32_t fourth) {
    PComponentDownload2 req;
    req.kind = 0;
    req.uid = m_pContext->session()->uid();
    req.first = first;
    req.second = second;
    req.fourth = fourth;
    req.value106 = static_cast<uint16_t>(m_pContext->session()->value106());
    // The message member is 16 bits wide but is written as one byte. The uint8_t parameter keeps
    // the value within 0 to 255, so nothing is cut off when it is packed.
    req.third = third;
    m_pContext->sender()->send<linfo::uri::kComponentDownload2>(req);
}

void LInfoMiscMgr::onGetZipComponentInfoBigRes(const PGetZipComponentInfoBigRes& res) {
    linfo::log<"LInfoMiscMgr::onGetZipComponentInfoBigRes">();
    LInfoEvtZipComponentInfo e;
    // Pointers spare a copy of a text that can be larger than 65535 bytes, but they are valid only
    // as long as res. The answer's two leading numbers are not passed on.
    e.text = &res.text;
    e.values = &res.values;
    post(&e);
}

void LInfoMiscMgr::onGetTemplateInfoRes(const PGetTemplateInfoRes& res) {
    linfo::log<"LInfoMiscMgr::onGetTemplateInfoRes">();
    LInfoEvtTemplateInfo e;
    // The texts are pointed to and the numbers copied, so only the numbers outlive res if a
    // receiver copies the record.
    e.text1 = &res.text1;
    e.text2 = &res.text2;
    e.last = res.last;
    e.first = res.first;
    e.second = res.second;
    post(&e);
}

void LInfoMiscMgr::onComponentDownloadRes(const PComponentDownloadRes& res) {
    linfo::log<"LInfoMiscMgr::onComponentDownloadRes">();
    LInfoEvtComponentDownload e;
    e.value2 = res.value2;
    e.value3 = res.value3;
    e.value5 = res.value5;
    e.value1 = res.value1;
    e.value4 = res.value4;
    post(&e);
}

// ---- account services -------------------------------------------------------------

void LInfoMiscMgr::airTicketGetSid(uint32_t value) {
    PUint32 req;
    req.value = value;
    m_pContext->sender()->send<linfo::uri::kAirTicketGetSid>(req);
}

void LInfoMiscMgr::airTicketBatchGetSid(const std::vector<uint32_t>& values) {
    PAirTicketBatchGetSid req;
    req.values = values;
    m_pContext->sender()->send<linfo::uri::kAirTicketBatchGetSid>(req);
}

void LInfoMiscMgr::getQuerySafetyLevel(uint32_t value) {
    PUint32 req;
    req.value = value;
    m_pContext->sender()->send<linfo::uri::kQuerySafetyLevel>(req);
}

void LInfoMiscMgr::checkBeginner() {
    PTextPair req;
    req.value = m_pContext->session()->uid();
    // The third field, data, is left empty for this request; the same message type serves the data
    // pushes, which fill it.
    req.key = m_pContext->session()->udb();
    m_pContext->sender()->send<linfo::uri::kCheckBeginner>(req);
}

void LInfoMiscMgr::sendServiceText(const std::string& text) {
    PString req;
    req.text = text;
    m_pContext->sender()->send<linfo::uri::kServiceText>(req);
}

std::string LInfoMiscMgr::antiService(const std::string& key) {
    std::string service;
    for (const AntiService& row : kAntiServices) {
        // The loop runs on after a match, which is harmless because the keys differ and at most
        // one row can fit. "itna/cbiz" gives "anticentralservice", while "itna/cbiz/1" fits no row
        // and gives an empty name.
        if (key == row.key) service = row.service;
    }
    return service;
}

// The anti-service path packs the message here, so a text too long for its
// field fails before anything reaches the sender.
void LInfoMiscMgr::pushDataToServer(const std::string& key, const std::string& data, bool viaAntiService) {
    if (viaAntiService) {
        PTextPair req;
        req.value = m_pContext->session()->uid();
        req.key = key;
        req.data = data;
        // The key is used twice: it selects the service and also travels in the message. A key
        // without a row is still sent, with an empty service name.
        m_pContext->sender()->sendPacked<linfo::uri::kPushDataToAntiService>(req, antiService(key));
        return;
    }
    PPushDataToServer req;
    req.uid = m_pContext->session()->uid();
    req.key = key;
    req.data = data;
    // Only this path carries the session value; the anti-service message has no field for it.
    req.value106 = static_cast<uint16_t>(m_pContext->session()->value106());
    m_pContext->sender()->send<linfo::uri::kPushDataToServer>(req);
}

void LInfoMiscMgr::onAirTicketGetSidRes(const PAirTicketGetSidRes& res) {
    linfo::log<"LInfoMiscMgr::onAirTicketGetSidRes">();
    LInfoEvtAirTicketGetSid e;
    e.second = res.second;
    // The result code itself is not posted; a failure shows as a first number of 0. A result of 3
    // with first 77 and second 5 posts 0 and 5, while a result of 0 posts 77 and 5.
    e.first = res.result == 0 ? res.first : 0;
    post(&e);
}

void LInfoMiscMgr::onAirTicketBatchGetSidRes(const PAirTicketBatchGetSidRes& res) {
    linfo::log<"LInfoMiscMgr::onAirTicketBatchGetSidRes">();
    LInfoEvtAirTicketBatchGetSid e;
    // Here the result code is passed on and the map goes with it whatever the code says, unlike
    // the single query above.
    e.result = res.result;
    e.sids = &res.sids;
    post(&e);
}

void LInfoMiscMgr::onGetQuerySafetyLevelRes(const PGetQuerySafetyLevelRes& res) {
    linfo::log<"LInfoMiscMgr::onGetQuerySafetyLevelRes resCode=">(res.resCode);
    // Any other code ends here with just the log line: no event is posted, so the user interface
    // hears nothing of a failed query.
    if (res.resCode != kSafetyLevelOk) return;
    LInfoEvtQuerySafetyLevel e;
    e.text1 = &res.text1;
    e.text2 = &res.text2;
    e.value = res.value;
    e.value2 = res.value2;
    post(&e);
}

void LInfoMiscMgr::onCheckBeginnerRes(const PCheckBeginnerRes& res) {
    linfo::log<"LInfoMiscMgr::onCheckBeginnerRes">();
    LInfoEvtCheckBeginner e;
    // Only the flag is handed on, as 0 or 1; the answer's text is not.
    e.flag = res.flag ? 1 : 0;
    post(&e);
}

void LInfoMiscMgr::onGetCodeRes(const PUint32String& res) {
    linfo::log<"LInfoMiscMgr::onGetCodeRes">();
    LInfoEvtGetCode e;
    e.value = res.value;
    // The code is copied into the record, so it does not depend on res.
    e.code = res.text;
    post(&e);
}

void LInfoMiscMgr::onPushVersionInfo(const PPushVersionInfo& res) {
    linfo::log<"LInfoMiscMgr::onPushVersionInfo">();
    LInfoEvtPushVersionInfo e;
    // Only the text is handed on, by pointer; the number sent with it is dropped.
    e.version = &res.text;
    post(&e);
}

void LInfoMiscMgr::onPushDataToClient(const PTextPair& res) {
    linfo::log<"LInfoMiscMgr::onPushDataToClient">();
    LInfoEvtPushDataToClient e;
    // The leading value is not part of the event; key and data are pointers into res and must be
    // copied by a receiver that wants to keep them.
    e.key = &res.key;
    e.data = &res.data;
    post(&e);
}

// ---- user-interface requests
// Texts, lists and keys come by pointer; a record whose pointer is null has
// nothing to send and is dropped.

void LInfoMiscMgr::onReqGetComponentInfo(const LInfoReqGetComponentInfo& r) {
    if (r.items) getComponentInfo(*r.items);
}

void LInfoMiscMgr::onReqGetTemplateInfo(const LInfoReqGetTemplateInfo& r) {
    if (r.text) getTemplateInfo(r.first, r.second, *r.text, r.third);
}

void LInfoMiscMgr::onReqComponentDownload(const LInfoReqComponentDownload& r) {
    componentDownload(r.first, r.second, r.third, r.fourth);
}

void LInfoMiscMgr::onReqComponentDownload2(const LInfoReqComponentDownload2& r) {
    componentDownload2(r.first, r.second, r.third, r.fourth);
}

void LInfoMiscMgr::onReqAirTicketGetSid(const LInfoReqAirTicketGetSid& r) { airTicketGetSid(r.value); }

void LInfoMiscMgr::onReqAirTicketBatchGetSid(const LInfoReqAirTicketBatchGetSid& r) {
    if (r.values) airTicketBatchGetSid(*r.values);
}

void LInfoMiscMgr::onReqPushDataToServer(const LInfoReqPushDataToServer& r) {
    if (r.key && r.data) pushDataToServer(*r.key, *r.data, r.flag != 0);
}

void LInfoMiscMgr::onReqSendXJOpenLinkMsg(const LInfoReqSendXJOpenLinkMsg& r) {
    if (r.packet) sendXJOpenLinkMsg(*r.packet);
}

void LInfoMiscMgr::onReqCheckBeginner(const LInfoReqCheckBeginner&) { checkBeginner(); }

void LInfoMiscMgr::onReqSendServiceText(const LInfoReqSendServiceText& r) {
    if (r.text) sendServiceText(*r.text);
}

void LInfoMiscMgr::onReqGetOnlineStatus(const LInfoReqGetOnlineStatus& r) {
    if (r.text) getOnlineStatus(*r.text);
}

void LInfoMiscMgr::onReqKickSomeClient(const LInfoReqKickSomeClient& r) {
    if (r.first && r.second) kickSomeClient(*r.first, *r.second);
}

void LInfoMiscMgr::onReqGetQuerySafetyLevel(const LInfoReqGetQuerySafetyLevel& r) { getQuerySafetyLevel(r.value); }

void LInfoMiscMgr::onReqSyncRoamConfig(const LInfoReqSyncRoamConfig& r) { syncRoamConfig(r.item); }

void LInfoMiscMgr::onReqSetRoamConfig(const LInfoReqSetRoamConfig& r) {
    if (r.text) setRoamConfig(r.item, *r.text);
}

void LInfoMiscMgr::onReqSetRoamConfig2(const LInfoReqSetRoamConfig2& r) {
    if (r.text) setRoamConfig2(r.first, r.second, r.value, *r.text);
}
