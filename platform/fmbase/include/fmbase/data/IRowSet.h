#pragma once

#include <cstdint>

#include "fmbase/comptr.h"
#include "fmbase/data/IRefCounted.h"
#include "fmbase/data/IRow.h"

/// \file
/// Data::IRowSet, a snapshot of a table's rows.

namespace Data {

/// A consistent snapshot of a table's rows, taken under the table's lock, in
/// ascending order of the index column. Later writes do not change it.
class IRowSet : public IRefCounted {
public:
    /// The number of rows in the snapshot.
    virtual uint32_t count() const = 0;
    /// The row at `index` (ascending index column); null when index >= count().
    virtual comptr<IRow> getRow(uint32_t index) const = 0;

protected:
    ~IRowSet() = default;
};

}  // namespace Data
