#pragma once

#include <cstdint>
#include <string>

#include "fmbase/NameId.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/IRefCounted.h"

/// \file
/// Data::IFieldSet, a single record of named columns.

namespace Data {

/// A single record of named columns. beginUpdate() takes the field set's lock
/// (recursive for the calling thread; getters on other threads wait for it)
/// and endUpdate() releases it; the outermost endUpdate() notifies subscribers
/// once. A write outside a batch is a batch of its own. Hold a batch with a
/// Data::FieldSetBatch (FieldSetBatch.h), so that an exception within it
/// (std::bad_alloc from a setter) still ends it.
class IFieldSet : public IRefCounted {
public:
    /// Starts a batch: takes the lock (recursive for this thread).
    virtual void beginUpdate() = 0;
    /// Never throws, so that it can end a batch from a destructor: the lock is
    /// released and the notice delivered even when memory has run out (the
    /// notice needs no memory), and a subscriber's exception is caught and
    /// logged (ChangeNotice.h).
    virtual void endUpdate() noexcept = 0;

    // Setters write a column of that type (only the store writes the account
    // database); getters return a copy, or the type's empty value when the
    // field set has no such column or it has another type.

    /// A string (UTF-16) column, "str..." in the template.
    virtual void setString(NameId col, const std::u16string& value) = 0;
    /// A copy of a string column.
    virtual std::u16string getString(NameId col) const = 0;
    /// A uint32 column, "dw...".
    virtual void setDword(NameId col, uint32_t value) = 0;
    /// A uint32 column's value.
    virtual uint32_t getDword(NameId col) const = 0;
    /// A bool column, "b...".
    virtual void setBool(NameId col, bool value) = 0;
    /// A bool column's value.
    virtual bool getBool(NameId col) const = 0;
    /// A byte column, "bt...".
    virtual void setByte(NameId col, uint8_t value) = 0;
    /// A byte column's value.
    virtual uint8_t getByte(NameId col) const = 0;
    /// A uint64 column, "dw64...".
    virtual void setDword64(NameId col, uint64_t value) = 0;
    /// A uint64 column's value.
    virtual uint64_t getDword64(NameId col) const = 0;
    /// A blob (bytes) column, "blob..."; a length of 0 stores an empty value.
    virtual void setBlob(NameId col, const void* data, uint32_t length) = 0;
    /// A copy of a blob column's bytes.
    virtual std::string getBlob(NameId col) const = 0;

    /// The field set's name in the template.
    virtual NameId name() const = 0;
    /// Called once per batch, after the lock is released, on the writing
    /// thread. Returns the id to unsubscribe with.
    virtual SubscriptionId subscribe(ChangeCallback callback) = 0;
    /// Once this returns the callback is not running and is never called again.
    virtual void unsubscribe(SubscriptionId id) = 0;

protected:
    ~IFieldSet() = default;
};

}  // namespace Data
