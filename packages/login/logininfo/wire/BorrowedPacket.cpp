#include "sox/BorrowedPacket.h"

#include "sox/Marshallable.h"
#include "sox/Unpack.h"

namespace sox {

BorrowedPacket::~BorrowedPacket() = default;

void BorrowedPacket::unmarshal(sox::Marshallable& message) const {
    Unpack unpack(m_body.data(), m_body.size());
    message.unmarshal(unpack);
}

}  // namespace sox
