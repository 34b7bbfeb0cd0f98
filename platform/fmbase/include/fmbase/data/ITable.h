#pragma once

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/IRefCounted.h"
#include "fmbase/data/IRowSet.h"
#include "fmbase/data/ITableWriter.h"
#include "fmbase/data/RowKey.h"

namespace Data {

class ITable : public IRefCounted {
public:
    // A snapshot of all rows; never null for a live table.
    virtual comptr<IRowSet> getRows() = 0;
    virtual comptr<ITableWriter> getWriter() = 0;
    // A read-only snapshot of one row, or null.
    virtual comptr<IRow> getRow(const RowKey& key) = 0;
    virtual NameId name() const = 0;
    virtual NameId indexColumn() const = 0;
    // Called once per write-lock scope that changed rows, after the lock is
    // released, on the writing thread.
    virtual SubscriptionId subscribe(ChangeCallback callback) = 0;
    virtual void unsubscribe(SubscriptionId id) = 0;

protected:
    ~ITable() = default;
};

}  // namespace Data
