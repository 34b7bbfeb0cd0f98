#pragma once

#include "fmbase/comptr.h"
#include "fmbase/data/IRefCounted.h"
#include "fmbase/data/IRow.h"
#include "fmbase/data/RowKey.h"

namespace Data {

// The writable handle of a table. lock() takes the table's lock, which is
// recursive for the locking thread and shared with readers on other threads
// (getRows waits for it). Row operations and row writes belong between lock()
// and unlock(); the outermost unlock() that changed rows notifies subscribers.
class ITableWriter : public IRefCounted {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // The row whose index column equals key.value, or null.
    virtual comptr<IRow> findRow(const RowKey& key) = 0;
    // That row, or a new one with the index column set and every other
    // column empty (0, false, empty text).
    virtual comptr<IRow> addRow(const RowKey& key) = 0;
    // Removes the row if there is one.
    virtual void removeRow(const RowKey& key) = 0;

protected:
    ~ITableWriter() = default;
};

}  // namespace Data
