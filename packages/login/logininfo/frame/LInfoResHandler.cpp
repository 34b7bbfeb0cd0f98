#include "frame/LInfoResHandler.h"

#include <type_traits>

#include "LInfoContext.h"
#include "LInfoLog.h"
#include "frame/LInfoExchanges.h"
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

// The manager of each kind, found through the context.
template <class Mgr>
Mgr* manager(LInfoContext& c);
template <>
LInfoUserMgr* manager(LInfoContext& c) {
    return c.userMgr();
}
template <>
LInfoSlistMgr* manager(LInfoContext& c) {
    return c.slistMgr();
}
template <>
LInfoQlistMgr* manager(LInfoContext& c) {
    return c.qlistMgr();
}
template <>
LInfoGuildMgr* manager(LInfoContext& c) {
    return c.guildMgr();
}
template <>
LInfoMiscMgr* manager(LInfoContext& c) {
    return c.miscMgr();
}
template <>
LInfoPipMgr* manager(LInfoContext& c) {
    return c.pipMgr();
}

// Every row's operation takes the row's message.
LINFO_ANSWERS(LINFO_CHECK_ANSWER)

}  // namespace

template <uint32_t Uri, class Message, auto Op>
void LInfoResHandler::on() {
    using Operation = linfo::OperationOf<decltype(Op)>;
    static_assert(linfo::kHandles<Message, Op>, "the operation of an answer row takes the row's message");
    m_handlers.add(Uri, [](LInfoResHandler& self, IProtoPacket* packet) {
        // One copy of this test per answer type (its branches are left out
        // of the coverage report); the tests answer every URI with codes
        // 200 and 404.
        if (!packet || packet->getResCode() != kResultOk) return;  // GCOVR_EXCL_BR_LINE
        auto* mgr = manager<typename Operation::Manager>(*self.m_pContext);
        if constexpr (linfo::ViewOf<typename Operation::Arg, Message>) {
            // The view is read from the body and handed on within the one
            // unmarshal call, while the body's bytes are sure to be there.
            struct Reader final : sox::Marshallable {
                decltype(mgr) target;
                explicit Reader(decltype(mgr) m) : target(m) {}
                void marshal(sox::Pack&) const override {}
                void unmarshal(sox::Unpack& u) override {
                    const typename Operation::Arg view(u);
                    (target->*Op)(view);
                }
            } reader(mgr);
            packet->unmarshal(reader);
        } else {
            Message message;
            packet->unmarshal(message);
            (mgr->*Op)(message);
        }
    });
}

LInfoResHandler::LInfoResHandler(LInfoContext* context) : m_pContext(context) {
#define LINFO_ON(uri_, message_, manager_, operation_) on<linfo::uri::uri_, message_, &manager_::operation_>();
    LINFO_ANSWERS(LINFO_ON)
#undef LINFO_ON
    m_handlers.balance();
}

LInfoResHandler::~LInfoResHandler() = default;
