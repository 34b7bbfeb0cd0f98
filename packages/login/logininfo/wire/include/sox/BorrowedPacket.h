#pragma once

#include <cstdint>
#include <string_view>

#include "protocomm/IProtoPacket.h"
#include "sox/Export.h"

/// \file
/// sox::BorrowedPacket, a server packet over bytes the host keeps.

namespace sox {

/// A server packet over bytes it borrows from the host: what a host hands to
/// onResponse when it already holds the body (the bytes it received, a
/// buffer it packed), so that the body is not copied once more. Making one
/// takes no memory; its body is the very bytes it was made over.
///
/// The lifetime rule: the bytes must stay alive and unchanged for as long as
/// the packet is used, which for the module means until onResponse returns.
/// The module keeps neither the packet nor any part of its body after that
/// call (it decodes what it needs into its own memory during the call), so
/// the host may free or reuse the bytes as soon as onResponse has returned,
/// or has thrown.
///
/// \code
/// std::string received = ...;  // the body as the connection delivered it
/// sox::BorrowedPacket packet(uri, code, received);
/// module->onResponse(&packet);
/// received.clear();  // the module holds nothing of it now
/// \endcode
class LINFOWIRE_API BorrowedPacket : public IProtoPacket {
public:
    /// The packet of URI `uri` and result code `resCode` whose body is the
    /// bytes `body` views; they are not copied and must outlive every use of
    /// the packet (see the class's lifetime rule).
    BorrowedPacket(uint32_t uri, uint32_t resCode, std::string_view body) noexcept
        : m_uri(uri), m_resCode(resCode), m_body(body) {}
    ~BorrowedPacket() override;

    uint32_t getUri() const override { return m_uri; }
    uint32_t getResCode() const override { return m_resCode; }
    /// Runs message.unmarshal over the whole body, reading the borrowed bytes
    /// in place.
    void unmarshal(sox::Marshallable& message) const override;

    /// The body: a view of the borrowed bytes themselves.
    std::string_view body() const { return m_body; }

private:
    uint32_t m_uri;
    uint32_t m_resCode;
    std::string_view m_body;
};

}  // namespace sox
