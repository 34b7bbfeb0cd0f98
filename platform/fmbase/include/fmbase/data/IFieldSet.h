#pragma once

#include <cstdint>
#include <string>

#include "fmbase/NameId.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/IRefCounted.h"

namespace Data {

// A single record of named columns. beginUpdate() takes the field set's lock
// (recursive for the calling thread; getters on other threads wait for it)
// and endUpdate() releases it; the outermost endUpdate() notifies subscribers
// once. A write outside a batch is a batch of its own. Hold a batch with a
// Data::FieldSetBatch (FieldSetBatch.h), so that an exception within it
// (std::bad_alloc from a setter) still ends it.
class IFieldSet : public IRefCounted {
public:
    virtual void beginUpdate() = 0;
    // Never throws, so that it can end a batch from a destructor: the lock is
    // released and the notice delivered even when memory has run out (the
    // notice needs no memory), and a subscriber's exception is caught and
    // logged (ChangeNotice.h).
    virtual void endUpdate() noexcept = 0;

    virtual void setString(NameId col, const std::u16string& value) = 0;
    virtual std::u16string getString(NameId col) const = 0;
    virtual void setDword(NameId col, uint32_t value) = 0;
    virtual uint32_t getDword(NameId col) const = 0;
    virtual void setBool(NameId col, bool value) = 0;
    virtual bool getBool(NameId col) const = 0;
    virtual void setByte(NameId col, uint8_t value) = 0;
    virtual uint8_t getByte(NameId col) const = 0;
    virtual void setDword64(NameId col, uint64_t value) = 0;
    virtual uint64_t getDword64(NameId col) const = 0;
    // A length of 0 stores an empty value.
    virtual void setBlob(NameId col, const void* data, uint32_t length) = 0;
    virtual std::string getBlob(NameId col) const = 0;

    virtual NameId name() const = 0;
    virtual SubscriptionId subscribe(ChangeCallback callback) = 0;
    virtual void unsubscribe(SubscriptionId id) = 0;

protected:
    ~IFieldSet() = default;
};

}  // namespace Data
