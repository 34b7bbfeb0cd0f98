#include "sox/PacketError.h"

#include "sox/Unpack.h"

namespace sox {

// The destructors are defined here so that the classes' type information and
// virtual tables live in this library: an exception thrown in one shared
// library is then caught by type in another.

PacketError::PacketError(const std::string& what) : std::runtime_error(what) {}

PacketError::PacketError(const char* what) : std::runtime_error(what) {}

PacketError::~PacketError() = default;

PackError::~PackError() = default;

UnpackError::~UnpackError() = default;

}  // namespace sox

namespace sox {

void throwUnpackError(const char* what) { throw UnpackError(what); }

}  // namespace sox
