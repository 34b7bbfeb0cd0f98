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
        Fn(*self.m_context, message);
    });
}

LInfoResHandler::LInfoResHandler(LInfoContext* context) : m_context(context) {
    using C = LInfoContext;
    using U = LInfoUserMgr;
    using S = LInfoSlistMgr;
    using Q = LInfoQlistMgr;
    using G = LInfoGuildMgr;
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
}

LInfoResHandler::~LInfoResHandler() = default;

void LInfoResHandler::dispatch(IProtoPacket* packet) {
    if (!packet) return;
    uint32_t uri = packet->getUri();
    linfo::log("uri, ", uri);
    if (auto handler = m_handlers.find(uri)) handler(*this, packet);
}
