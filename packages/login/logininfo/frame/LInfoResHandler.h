#pragma once

#include <cstdint>

#include "frame/LInfoDispatchTable.h"
#include "frame/LInfoLog.h"
#include "protocol/LInfoExchanges.h"
#include "protocomm/IProtoPacket.h"
#include "sox/Marshallable.h"
#include "sox/Unpack.h"
class LInfoContext;

// Routes server packets by URI: logs every URI, and for a registered one with
// result code 200 decodes the body into the URI's message class (or reads a
// view of it in place, for an operation that takes one: linfo::ViewOf) and
// hands it to one manager operation. A malformed body ends in
// sox::UnpackError before any manager hears of it. The routes are added by
// the module's wiring, one per answer row of the exchange table.
class LInfoResHandler {
public:
    explicit LInfoResHandler(LInfoContext* context);
    ~LInfoResHandler();
    LInfoResHandler(const LInfoResHandler&) = delete;
    LInfoResHandler& operator=(const LInfoResHandler&) = delete;

    uint32_t count() const { return m_handlers.count(); }
    void list(uint32_t* out) const { m_handlers.list(out); }
    // Inline, so that the module's onResponse is one call less.
    void dispatch(IProtoPacket* packet) {
        if (!packet) return;
        uint32_t uri = packet->getUri();
        linfo::log<"uri, ">(uri);
        if (auto handler = m_handlers.find(uri)) handler(*this, packet);
    }

    LInfoContext* context() const { return m_pContext; }

    static constexpr uint32_t kResultOk = 200;

    // Registers `Uri`: a packet with code 200 is decoded into a Message on
    // the stack and passed to the manager operation Op, on the manager that
    // the function Manager finds in the context.
    template <uint32_t Uri, class Message, auto Op, auto Manager>
    void on();
    // Once every route is added.
    void balance() { m_handlers.balance(); }

private:
    LInfoContext* m_pContext;
    LInfoDispatchTable<LInfoResHandler, IProtoPacket*> m_handlers;
};

template <uint32_t Uri, class Message, auto Op, auto Manager>
void LInfoResHandler::on() {
    using Operation = linfo::OperationOf<decltype(Op)>;
    static_assert(linfo::kHandles<Message, Op>, "the operation of an answer row takes the row's message");
    m_handlers.add(Uri, [](LInfoResHandler& self, IProtoPacket* packet) {
        // One copy of this test per answer type (its branches are left out
        // of the coverage report); the tests answer every URI with codes
        // 200 and 404.
        if (!packet || packet->getResCode() != kResultOk) return;  // GCOVR_EXCL_BR_LINE
        typename Operation::Manager* mgr = Manager(*self.m_pContext);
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
