#pragma once

#include <stdexcept>
#include <string>

#include "sox/Export.h"

/// \file
/// The marshalling failures: sox::PacketError, sox::PackError and
/// sox::UnpackError.

namespace sox {

/// Base of every marshalling failure; what() is the failure text.
class LINFOWIRE_API PacketError : public std::runtime_error {
public:
    /// A failure whose text is `what`.
    explicit PacketError(const std::string& what);
    /// A failure whose text is `what`.
    explicit PacketError(const char* what);
    ~PacketError() override;
};

/// Thrown when a message cannot be written.
class LINFOWIRE_API PackError : public PacketError {
public:
    using PacketError::PacketError;
    ~PackError() override;
};

/// Thrown when a message cannot be read from the bytes at hand.
class LINFOWIRE_API UnpackError : public PacketError {
public:
    using PacketError::PacketError;
    ~UnpackError() override;
};

}  // namespace sox
