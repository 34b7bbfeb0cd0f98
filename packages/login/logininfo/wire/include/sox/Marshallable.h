#pragma once

#include <ostream>
#include <string>

#include "sox/Export.h"
#include "sox/Pack.h"
#include "sox/Unpack.h"
#include "sox/Value.h"

/// \file
/// sox::Marshallable, the base of every message, and the whole-message pack
/// and unpack.

/// The wire encoding of the protocol's messages (liblogininfo-wire): packing,
/// unpacking, the messages' base and their value trees.
namespace sox {

/// The base of every message: a flat sequence of fields with no header, tag,
/// length or version of its own.
class LINFOWIRE_API Marshallable {
public:
    /// Appends the fields, in order, to `pack`; throws PackError when one
    /// cannot be written.
    virtual void marshal(Pack& pack) const = 0;
    /// Reads the fields, in order, from `unpack`; throws UnpackError when the
    /// bytes run out.
    virtual void unmarshal(Unpack& unpack) = 0;
    /// Inline, so that destroying a message (a vector of a thousand
    /// entries) calls nothing of the library; the vtable stays anchored to
    /// trace, defined in the library.
    virtual ~Marshallable() = default;
    /// A readable dump; by default "trace Marshallable [ not immplement ]".
    virtual std::ostream& trace(std::ostream& os) const;
    /// The fields as a value tree. By default a record with one field "raw"
    /// holding the marshalled bytes.
    virtual Value toValue() const;
    /// Sets the fields named in a record; fields it does not name keep their
    /// values. Throws std::invalid_argument for a value of the wrong shape.
    /// By default nothing can be set.
    virtual void fromValue(const Value& value);
    /// For packToString: writes the marshalled bytes into `out`, sized to
    /// them exactly, and returns true, when the message can tell its size
    /// and write itself in one pass; otherwise returns false and leaves
    /// `out` alone. By default false.
    virtual bool packExactly(std::string& out) const;
    /// Overwrites the fields declared secret (the credential) and leaves them
    /// empty, before a decoded copy goes. By default there are none.
    virtual void wipeSecrets() noexcept {}
};

}  // namespace sox

namespace sox {

/// The bytes a message marshals to.
LINFOWIRE_API std::string packToString(const Marshallable& message);
/// Unmarshals `bytes` into `message`; throws UnpackError when too short.
LINFOWIRE_API void unpackFromString(Marshallable& message, std::string_view bytes);

}  // namespace sox
