#pragma once

namespace Data {

// The first two operations of every object the database hands out.
class IRefCounted {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;

protected:
    ~IRefCounted() = default;
};

}  // namespace Data
