#include "pip/LInfoPipMgr.h"

#include "frame/LInfoContext.h"
#include "logininfo/LInfoRequests.h"
#include "frame/LInfoLog.h"
#include "fmutility/MachineInfo.h"
#include "frame/LInfoNotifier.h"
#include "frame/LInfoSender.h"
#include "protocol/LInfoPipMessages.h"
#include "protocomm/ProtoA2U.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

constexpr uint32_t kAllocateChannel20Version = 1;
constexpr const char* kRegisterKind = "pip";

// The machine id, fetched once for each request that carries one, after the
// request's texts are in the message.
std::string machineId() { return FmUtility::minfo::getGlobalMid(); }

}  // namespace

// ---- channels -------------------------------------------------------------------

void LInfoPipMgr::allocateChannel(const std::u16string& name) {
    linfo::log<"LInfoPipMgr::allocateChannel">();
    PPipAllocateChannel req;
    req.name = ProtoA2U::app2net(name);
    req.mid = machineId();
    m_pContext->sender()->send<linfo::uri::kAllocateChannel>(req);
}

// The parameters cross over: `third` becomes the name and `second` the later text. For example,
// allocateChannel(u"a", u"b") sends "b", the machine id, "a" and then 1. Both parameters have the
// same type, so swapping them at a call still compiles.
void LInfoPipMgr::allocateChannel(const std::u16string& second, const std::u16string& third) {
    linfo::log<"LInfoPipMgr::allocateChannel">();
    PPipAllocateChannel20 req;
    req.name = ProtoA2U::app2net(third);
    req.text = ProtoA2U::app2net(second);
    req.mid = machineId();
    // The field's default is 0, so the constant has to be assigned here for the request to carry
    // 1.
    req.version = kAllocateChannel20Version;
    m_pContext->sender()->send<linfo::uri::kAllocateChannel20>(req);
}

// The number and the machine id travel in the general number-and-text message, as they do for
// destroyChannel, refreshUser and destroyUser. A wrong URI here would still compile and would ask
// for another operation.
void LInfoPipMgr::refreshChannel(uint32_t channel) {
    linfo::log<"LInfoPipMgr::refreshChannel">();
    PUint32String req;
    req.value = channel;
    req.text = machineId();
    m_pContext->sender()->send<linfo::uri::kRefreshChannel>(req);
}

void LInfoPipMgr::releaseChannelName(const std::u16string& name, uint32_t number) {
    linfo::log<"LInfoPipMgr::releaseChannelName">();
    PPipReleaseChannelName req;
    // The order of these assignments does not matter to the wire; the struct's fields() fixes it
    // as name, number, machine id.
    req.name = ProtoA2U::app2net(name);
    req.number = number;
    req.mid = machineId();
    m_pContext->sender()->send<linfo::uri::kReleaseChannelName>(req);
}

void LInfoPipMgr::destroyChannel(uint32_t channel) {
    linfo::log<"LInfoPipMgr::destroyChannel">();
    PUint32String req;
    req.value = channel;
    req.text = machineId();
    m_pContext->sender()->send<linfo::uri::kDestroyChannel>(req);
}

void LInfoPipMgr::onPipAllocateChannelResp(const PPipAllocateChannelResp& res) {
    linfo::log<"LInfoPipMgr::onPipAllocateChannelResp">();
    m_pContext->notifier()->notifyPipAllocateChannel(res.value1, res.value2, res.value3);
}

// A missing fourth value arrives here as 0, so the host cannot tell it from a 0 that was sent.
void LInfoPipMgr::onPipAllocateChannel20Resp(const PPipAllocateChannel20Resp& res) {
    linfo::log<"LInfoPipMgr::onPipAllocateChannel20Resp">();
    m_pContext->notifier()->notifyPipAllocateChannel20(res.text, res.value1, res.value2, res.value3, res.value4);
}

// The answer holds only a 16-bit result and no channel number, so the event cannot say which
// channel it concerns. The same holds for the release and destroy answers.
void LInfoPipMgr::onPipRefreshChannelResp(const PPipResp& res) {
    linfo::log<"LInfoPipMgr::onPipRefreshChannelResp">();
    m_pContext->notifier()->notifyPipRefreshChannel(res.result);
}

void LInfoPipMgr::onPipReleaseChannelNameResp(const PPipResp& res) {
    linfo::log<"LInfoPipMgr::onPipReleaseChannelNameResp">();
    m_pContext->notifier()->notifyPipReleaseChannelName(res.result);
}

void LInfoPipMgr::onPipDestroyChannelResp(const PPipResp& res) {
    linfo::log<"LInfoPipMgr::onPipDestroyChannelResp">();
    m_pContext->notifier()->notifyPipDestroyChannel(res.result);
}

// ---- users and generic information ------------------------------------------------

void LInfoPipMgr::registerUser(const std::u16string& first, const std::u16string& second) {
    linfo::log<"LInfoPipMgr::registerUser">();
    PPipRegisterUser req;
    req.text1 = ProtoA2U::app2net(first);
    req.text2 = ProtoA2U::app2net(second);
    // The field between text2 and this one is left unassigned and goes out as an empty text; it
    // still takes its place in the message.
    req.kind = kRegisterKind;
    req.mid = machineId();
    m_pContext->sender()->send<linfo::uri::kRegisterUser>(req);
}

void LInfoPipMgr::refreshUser(uint32_t user) {
    linfo::log<"LInfoPipMgr::refreshUser">();
    PUint32String req;
    req.value = user;
    req.text = machineId();
    m_pContext->sender()->send<linfo::uri::kRefreshUser>(req);
}

void LInfoPipMgr::destroyUser(uint32_t user) {
    linfo::log<"LInfoPipMgr::destroyUser">();
    PUint32String req;
    req.value = user;
    req.text = machineId();
    m_pContext->sender()->send<linfo::uri::kDestroyUser>(req);
}

// The text is a byte string already and is sent without the app2net conversion that the UTF-16
// parameters get. The log line names the method only, not the text.
void LInfoPipMgr::sendAuthTokenReq(const std::string& text) {
    linfo::log<"LInfoPipMgr::sendAuthTokenReq">();
    PString req;
    req.text = text;
    m_pContext->sender()->send<linfo::uri::kAuthToken>(req);
}

void LInfoPipMgr::getInfoGeneric(const std::string& text) {
    linfo::log<"LInfoPipMgr::getInfoGeneric">();
    PString req;
    req.text = text;
    m_pContext->sender()->send<linfo::uri::kGetInfoGeneric>(req);
}

// Differs from getInfoGeneric in the URI only; both send one unconverted text.
void LInfoPipMgr::setInfoGeneric(const std::string& text) {
    linfo::log<"LInfoPipMgr::setInfoGeneric">();
    PString req;
    req.text = text;
    m_pContext->sender()->send<linfo::uri::kSetInfoGeneric>(req);
}

void LInfoPipMgr::onRegisterFenmarUdbResp(const PRegisterFenmarUdbRes& res) {
    linfo::log<"LInfoPipMgr::onRegisterFenmarUdbResp">();
    m_pContext->notifier()->notifyRegisterFenmarUdb(res.text, res.result);
}

// As with channels, only the result comes back, without the user's number.
void LInfoPipMgr::onPipRefreshUserResp(const PPipResp& res) {
    linfo::log<"LInfoPipMgr::onPipRefreshUserResp">();
    m_pContext->notifier()->notifyPipRefreshUser(res.result);
}

void LInfoPipMgr::onPipDestroyUserResp(const PPipResp& res) {
    linfo::log<"LInfoPipMgr::onPipDestroyUserResp">();
    m_pContext->notifier()->notifyPipDestroyUser(res.result);
}

// This answer and the two generic-information answers share one message type, so the method
// called, not the content, selects the event. The text goes on as raw bytes, with no net2app
// conversion.
void LInfoPipMgr::onAuthTokenRes(const PString& res) {
    linfo::log<"LInfoPipMgr::onAuthTokenRes">();
    m_pContext->notifier()->notifyAuthToken(res.text);
}

void LInfoPipMgr::onGetInfoGenericRes(const PString& res) {
    linfo::log<"LInfoPipMgr::onGetInfoGenericRes">();
    m_pContext->notifier()->notifyGetInfoGeneric(res.text);
}

void LInfoPipMgr::onSetInfoGenericRes(const PString& res) {
    linfo::log<"LInfoPipMgr::onSetInfoGenericRes">();
    m_pContext->notifier()->notifySetInfoGeneric(res.text);
}

// ---- user-interface requests

void LInfoPipMgr::onReqPipRefreshUser(const LInfoReqPipRefreshUser& r) { refreshUser(r.user); }

void LInfoPipMgr::onReqPipDestroyUser(const LInfoReqPipDestroyUser& r) { destroyUser(r.user); }

void LInfoPipMgr::onReqPipAllocateChannel(const LInfoReqPipAllocateChannel& r) { allocateChannel(r.name); }

void LInfoPipMgr::onReqPipAllocateChannel2(const LInfoReqPipAllocateChannel2& r) { allocateChannel(r.text2, r.text3); }

void LInfoPipMgr::onReqPipRefreshChannel(const LInfoReqPipRefreshChannel& r) { refreshChannel(r.channel); }

void LInfoPipMgr::onReqPipReleaseChannelName(const LInfoReqPipReleaseChannelName& r) {
    releaseChannelName(r.name, r.number);
}

void LInfoPipMgr::onReqPipDestroyChannel(const LInfoReqPipDestroyChannel& r) { destroyChannel(r.channel); }

void LInfoPipMgr::onReqPipAuthToken(const LInfoReqPipAuthToken& r) { sendAuthTokenReq(r.bytes); }

void LInfoPipMgr::onReqPipGetInfoGeneric(const LInfoReqPipGetInfoGeneric& r) { getInfoGeneric(r.bytes); }

void LInfoPipMgr::onReqPipSetInfoGeneric(const LInfoReqPipSetInfoGeneric& r) { setInfoGeneric(r.bytes); }

void LInfoPipMgr::onReqPipRegisterUser(const LInfoReqPipRegisterUser& r) { registerUser(r.text1, r.text2); }
