#include "frame/LInfoResHandler.h"

#include "LInfoContext.h"
#include "LInfoLog.h"
#include "account/LInfoUserMessages.h"
#include "account/LInfoUserMgr.h"
#include "lists/LInfoGuildMessages.h"
#include "lists/LInfoGuildMgr.h"
#include "lists/LInfoQlistMessages.h"
#include "lists/LInfoQlistMgr.h"
#include "lists/LInfoSlistMessages.h"
#include "lists/LInfoSlistMgr.h"
#include "misc/LInfoMiscMessages.h"
#include "misc/LInfoMiscMgr.h"
#include "pip/LInfoPipMessages.h"
#include "pip/LInfoPipMgr.h"
#include "protocomm/IProtoPacket.h"
#include "sox/PropSet.h"
#include "wire/LInfoCommonMessages.h"

namespace {

// Binds a manager operation to the decoded message of its URI.
template <class Mgr, Mgr* (LInfoContext::*Get)() const, class Message, void (Mgr::*Op)(const Message&)>
void call(LInfoContext& c, const Message& m) {
    ((c.*Get)()->*Op)(m);
}

}  // namespace

template <class Message, void (*Fn)(LInfoContext&, const Message&)>
void LInfoResHandler::on(uint32_t uri) {
    m_handlers.add(uri, [](LInfoResHandler& self, IProtoPacket* packet) {
        if (!packet || packet->getResCode() != kResultOk) return;
        Message message;
        packet->unmarshal(message);
        Fn(*self.m_pContext, message);
    });
}

LInfoResHandler::LInfoResHandler(LInfoContext* context) : m_pContext(context) {
    using C = LInfoContext;
    using U = LInfoUserMgr;
    using S = LInfoSlistMgr;
    using Q = LInfoQlistMgr;
    using G = LInfoGuildMgr;
    using M = LInfoMiscMgr;
    using P = LInfoPipMgr;
    on<PUpdateUInfoRes, &call<U, &C::userMgr, PUpdateUInfoRes, &U::onUpdateUInfo>>(515);
    on<PGetAndCheckUInfoRes, &call<U, &C::userMgr, PGetAndCheckUInfoRes, &U::onGetAndCheckUInfo>>(2051);
    on<PApplyListRes, &call<U, &C::userMgr, PApplyListRes, &U::onApplyListRes>>(76803);
    on<PUint32, &call<U, &C::userMgr, PUint32, &U::onAbandonApplyRes>>(77315);
    on<PUint32Pair, &call<U, &C::userMgr, PUint32Pair, &U::onPreCheckApplyRes>>(77827);
    on<PUint32Pair, &call<U, &C::userMgr, PUint32Pair, &U::onApplyRes>>(78339);
    on<PServerNotice, &call<U, &C::userMgr, PServerNotice, &U::onServerNotice>>(78595);
    on<PString, &call<U, &C::userMgr, PString, &U::onServerText>>(78851);
    on<PInviteCodeApplyRes, &call<U, &C::userMgr, PInviteCodeApplyRes, &U::onInviteCodeApplyRes>>(102417);

    on<PRemoveSess, &call<S, &C::slistMgr, PRemoveSess, &S::onRemoveSessRes>>(1286);
    on<PEmpty, &call<S, &C::slistMgr, PEmpty, &S::onResyncSList>>(2054);
    on<PSyncMListRes, &call<S, &C::slistMgr, PSyncMListRes, &S::onSyncMyListRes>>(2567);
    on<PRemarkSListSidName, &call<S, &C::slistMgr, PRemarkSListSidName, &S::onRemarkSListSidNameRes>>(4358);
    on<PSyncSListRes, &call<S, &C::slistMgr, PSyncSListRes, &S::onSyncSListRes>>(4870);
    on<PAddSess, &call<S, &C::slistMgr, PAddSess, &S::onAddSessRes>>(5126);
    on<PropSet, &call<S, &C::slistMgr, PropSet, &S::onSyncSInfoRes>>(18183);

    on<PSyncQListRes, &call<Q, &C::qlistMgr, PSyncQListRes, &Q::onSyncQListRes>>(2310);
    on<PQListItem, &call<Q, &C::qlistMgr, PQListItem, &Q::onAddQListRes>>(2822);
    on<PQListItem, &call<Q, &C::qlistMgr, PQListItem, &Q::onRemoveQListRes>>(3334);

    on<PLeaveGuildRes, &call<G, &C::guildMgr, PLeaveGuildRes, &G::onLeaveGuild>>(18695);
    on<PSettleGuildRes, &call<G, &C::guildMgr, PSettleGuildRes, &G::onSettleGuildRes>>(19975);
    on<PGetGuildInfoRes, &call<G, &C::guildMgr, PGetGuildInfoRes, &G::onGetGuildInfoRes>>(20999);
    on<PSyncLeaveListRes, &call<G, &C::guildMgr, PSyncLeaveListRes, &G::onSyncLeaveListRes>>(62983);

    on<POnlineStatusNotify, &call<M, &C::miscMgr, POnlineStatusNotify, &M::onOnlineStatusNotify>>(14184);
    on<PGetOnlineStRes, &call<M, &C::miscMgr, PGetOnlineStRes, &M::onGetOnlineStRes>>(46614);
    on<PUint32, &call<M, &C::miscMgr, PUint32, &M::onKickSomeClientRes>>(47126);
    on<PXjopenLinkdDown, &call<M, &C::miscMgr, PXjopenLinkdDown, &M::onXjopenLinkdDown>>(768210);
    on<PRoamingData, &call<M, &C::miscMgr, PRoamingData, &M::onSyncRoamingDataRes>>(528);
    on<PSetRoamingDataRes, &call<M, &C::miscMgr, PSetRoamingDataRes, &M::onSetRoamingDataRes>>(1040);
    on<PSetRoamingDataRes2, &call<M, &C::miscMgr, PSetRoamingDataRes2, &M::onSetRoamingDataRes2>>(1552);
    on<PComponentDownloadRes, &call<M, &C::miscMgr, PComponentDownloadRes, &M::onComponentDownloadRes>>(683);
    on<PGetTemplateInfoRes, &call<M, &C::miscMgr, PGetTemplateInfoRes, &M::onGetTemplateInfoRes>>(1449);
    on<PGetZipComponentInfoBigRes,
       &call<M, &C::miscMgr, PGetZipComponentInfoBigRes, &M::onGetZipComponentInfoBigRes>>(1962);
    on<PAirTicketGetSidRes, &call<M, &C::miscMgr, PAirTicketGetSidRes, &M::onAirTicketGetSidRes>>(632);
    on<PAirTicketBatchGetSidRes, &call<M, &C::miscMgr, PAirTicketBatchGetSidRes, &M::onAirTicketBatchGetSidRes>>(
        1144);
    on<PPushVersionInfo, &call<M, &C::miscMgr, PPushVersionInfo, &M::onPushVersionInfo>>(1368);
    on<PGetQuerySafetyLevelRes, &call<M, &C::miscMgr, PGetQuerySafetyLevelRes, &M::onGetQuerySafetyLevelRes>>(1394);
    on<PTextPair, &call<M, &C::miscMgr, PTextPair, &M::onPushDataToClient>>(3027);
    on<PCheckBeginnerRes, &call<M, &C::miscMgr, PCheckBeginnerRes, &M::onCheckBeginnerRes>>(28649);
    on<PUint32String, &call<M, &C::miscMgr, PUint32String, &M::onGetCodeRes>>(33028);

    on<PPipAllocateChannelResp, &call<P, &C::pipMgr, PPipAllocateChannelResp, &P::onPipAllocateChannelResp>>(598);
    on<PPipResp, &call<P, &C::pipMgr, PPipResp, &P::onPipRefreshChannelResp>>(1110);
    on<PPipResp, &call<P, &C::pipMgr, PPipResp, &P::onPipReleaseChannelNameResp>>(1622);
    on<PPipResp, &call<P, &C::pipMgr, PPipResp, &P::onPipDestroyChannelResp>>(2134);
    on<PPipAllocateChannel20Resp, &call<P, &C::pipMgr, PPipAllocateChannel20Resp, &P::onPipAllocateChannel20Resp>>(
        2902);
    on<PString, &call<P, &C::pipMgr, PString, &P::onAuthTokenRes>>(617);
    on<PString, &call<P, &C::pipMgr, PString, &P::onGetInfoGenericRes>>(1129);
    on<PString, &call<P, &C::pipMgr, PString, &P::onSetInfoGenericRes>>(1641);
    on<PRegisterFenmarUdbRes, &call<P, &C::pipMgr, PRegisterFenmarUdbRes, &P::onRegisterFenmarUdbResp>>(1802);
    on<PPipResp, &call<P, &C::pipMgr, PPipResp, &P::onPipRefreshUserResp>>(9302);
    on<PPipResp, &call<P, &C::pipMgr, PPipResp, &P::onPipDestroyUserResp>>(9814);
}

LInfoResHandler::~LInfoResHandler() = default;

void LInfoResHandler::dispatch(IProtoPacket* packet) {
    if (!packet) return;
    uint32_t uri = packet->getUri();
    linfo::log("uri, ", uri);
    if (auto handler = m_handlers.find(uri)) handler(*this, packet);
}
