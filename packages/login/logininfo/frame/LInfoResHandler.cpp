#include "frame/LInfoResHandler.h"

#include "LInfoContext.h"
#include "LInfoLog.h"
#include "protocomm/IProtoPacket.h"

template <class Message, void (*Fn)(LInfoContext&, const Message&)>
void LInfoResHandler::on(uint32_t uri) {
    m_handlers.add(uri, [](LInfoResHandler& self, IProtoPacket* packet) {
        if (!packet || packet->getResCode() != kResultOk) return;
        Message message;
        packet->unmarshal(message);
        Fn(*self.m_context, message);
    });
}

LInfoResHandler::LInfoResHandler(LInfoContext* context) : m_context(context) {}

LInfoResHandler::~LInfoResHandler() = default;

void LInfoResHandler::dispatch(IProtoPacket* packet) {
    if (!packet) return;
    uint32_t uri = packet->getUri();
    linfo::log("uri, ", uri);
    if (auto handler = m_handlers.find(uri)) handler(*this, packet);
}
