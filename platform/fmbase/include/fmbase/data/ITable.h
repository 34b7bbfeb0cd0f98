#pragma once

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/IRefCounted.h"
#include "fmbase/data/IRowSet.h"
#include "fmbase/data/ITableWriter.h"
#include "fmbase/data/RowKey.h"

/// \file
/// Data::ITable, a table of rows keyed by its index column.

namespace Data {

/// A table of rows keyed by its index column (the sid in the account's
/// channel tables). Reads take snapshots under the table's lock.
class ITable : public IRefCounted {
public:
    /// A snapshot of all rows; never null for a live table.
    virtual comptr<IRowSet> getRows() = 0;
    /// The writable handle; only the store writes the account database.
    virtual comptr<ITableWriter> getWriter() = 0;
    /// A read-only snapshot of one row, or null.
    virtual comptr<IRow> getRow(const RowKey& key) = 0;
    /// The table's name in the template.
    virtual NameId name() const = 0;
    /// The column whose value keys the rows.
    virtual NameId indexColumn() const = 0;
    /// Called once per write-lock scope that changed rows, after the lock is
    /// released, on the writing thread.
    /// Returns the id to unsubscribe with.
    virtual SubscriptionId subscribe(ChangeCallback callback) = 0;
    /// Once this returns the callback is not running and is never called again.
    virtual void unsubscribe(SubscriptionId id) = 0;

protected:
    ~ITable() = default;
};

}  // namespace Data
