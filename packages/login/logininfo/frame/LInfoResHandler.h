#pragma once

#include <cstdint>

#include "LInfoLog.h"
#include "frame/LInfoDispatchTable.h"
#include "protocomm/IProtoPacket.h"
class LInfoContext;

// Routes server packets by URI: logs every URI, and for a registered one with
// result code 200 decodes the body into the URI's message class (or reads a
// view of it in place, for an operation that takes one: linfo::ViewOf) and
// hands it to one manager operation. A malformed body ends in
// sox::UnpackError before any manager hears of it.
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

private:
    // Registers `Uri`: a packet with code 200 is decoded into a Message on
    // the stack and passed to the manager operation Op.
    template <uint32_t Uri, class Message, auto Op>
    void on();

    LInfoContext* m_pContext;
    LInfoDispatchTable<LInfoResHandler, IProtoPacket*> m_handlers;
};
