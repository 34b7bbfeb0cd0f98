#pragma once

#include <stdexcept>
#include <string>

#include "sox/Export.h"

namespace sox {

/// Base of every marshalling failure; what() is the failure text.
class LINFOWIRE_API PacketError : public std::runtime_error {
public:
    explicit PacketError(const std::string& what);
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
