#pragma once

#include <cstdint>

#include "frame/LInfoDispatchTable.h"

class IProtoPacket;
class LInfoContext;

// Routes server packets by URI: logs every URI, and for a registered one with
// result code 200 decodes the body into the URI's message class and hands it
// to one manager operation. A malformed body ends in sox::UnpackError before
// any manager hears of it.
class LInfoResHandler {
public:
    explicit LInfoResHandler(LInfoContext* context);
    ~LInfoResHandler();
    LInfoResHandler(const LInfoResHandler&) = delete;
    LInfoResHandler& operator=(const LInfoResHandler&) = delete;

    uint32_t count() const { return m_handlers.count(); }
    void list(uint32_t* out) const { m_handlers.list(out); }
    void dispatch(IProtoPacket* packet);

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
