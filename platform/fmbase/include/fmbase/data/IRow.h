#pragma once

#include <cstdint>
#include <string>

#include "fmbase/NameId.h"
#include "fmbase/data/IRefCounted.h"

/// \file
/// Data::IRow, one row of a table.

namespace Data {

/// One row of a table. A row obtained from ITableWriter writes through to the
/// table (its setters must be called while the writer is locked); a row
/// obtained from a row set is a read-only snapshot whose setters do nothing.
/// A getter of a column the row does not have, or of another type, returns
/// the type's empty value.
class IRow : public IRefCounted {
public:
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

protected:
    ~IRow() = default;
};

}  // namespace Data
