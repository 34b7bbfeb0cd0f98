#pragma once

/// \file
/// Data::IRefCounted, the reference count of every object the database hands
/// out.

namespace Data {

/// The first two operations of every object the database hands out.
/// Hold them in comptr, which calls both; a handle stays valid while a
/// reference is held, even after its container or database is removed.
class IRefCounted {
public:
    /// Takes one more reference; safe from any thread.
    virtual void addRef() = 0;
    /// Gives one reference back; the last one frees the object.
    virtual void release() = 0;

protected:
    ~IRefCounted() = default;
};

}  // namespace Data
