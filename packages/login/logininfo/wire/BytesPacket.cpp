/*
 * Owns a packet's body and decodes it on request; each unmarshal call starts a new Unpack at the
 * body's first byte.
 */
#include "sox/BytesPacket.h"

#include <utility>

#include "sox/Marshallable.h"
#include "sox/Unpack.h"

namespace sox {

BytesPacket::BytesPacket(uint32_t uri, uint32_t resCode, std::string body)
    : m_uri(uri), m_resCode(resCode), m_body(std::move(body)) {}

BytesPacket::~BytesPacket() = default;

void BytesPacket::unmarshal(sox::Marshallable& message) const {
    Unpack unpack(m_body.data(), m_body.size());
    message.unmarshal(unpack);
}

}  // namespace sox
