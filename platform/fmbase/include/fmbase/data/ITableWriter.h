#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IRefCounted.h"
#include "fmbase/data/IRow.h"
#include "fmbase/data/RowKey.h"

/// \file
/// Data::ITableWriter, the writable handle of a table, and the values of its
/// whole-row writes.

namespace Data {

/// One value of a whole-row write (ITableWriter::writeRow): a column and a
/// value of the type that the column must have, as the IRow setter of that
/// type takes it. Strings and blobs point at memory that must stay valid for
/// the call.
struct CellValue {
    /// The column's type, as the IRow setter of that type writes it.
    enum class Type : uint8_t {
        Dword,    ///< a uint32 in `number` (IRow::setDword)
        Dword64,  ///< a uint64 in `number` (IRow::setDword64)
        Byte,     ///< a uint8 in `number` (IRow::setByte)
        Bool,     ///< 0 or 1 in `number` (IRow::setBool)
        String,   ///< `length` UTF-16 units at `data` (IRow::setString)
        Blob,     ///< `length` bytes at `data` (IRow::setBlob)
    };

    NameId col = 0;              ///< the column written
    Type type = Type::Dword;     ///< the value's type
    uint64_t number = 0;         ///< the value of a number or bool
    const void* data = nullptr;  ///< the value of a string or blob
    std::size_t length = 0;      ///< its length, in UTF-16 units or bytes

    /// A uint32 value of column `c`.
    static CellValue dword(NameId c, uint32_t v) { return {c, Type::Dword, v, nullptr, 0}; }
    /// A uint64 value of column `c`.
    static CellValue dword64(NameId c, uint64_t v) { return {c, Type::Dword64, v, nullptr, 0}; }
    /// A uint8 value of column `c`.
    static CellValue byte(NameId c, uint8_t v) { return {c, Type::Byte, v, nullptr, 0}; }
    /// A bool value of column `c`.
    static CellValue boolean(NameId c, bool v) { return {c, Type::Bool, v ? 1u : 0u, nullptr, 0}; }
    /// A text value of column `c`; the text must outlive the write.
    static CellValue string(NameId c, std::u16string_view v) { return {c, Type::String, 0, v.data(), v.size()}; }
    /// A blob value of column `c`; the bytes must outlive the write.
    /// As setBlob: null data with a non-zero length is not written.
    static CellValue blob(NameId c, const void* d, uint32_t n) { return {c, Type::Blob, 0, d, n}; }
};

/// The rows of one ITableWriter::writeRows call: how many there are, the
/// key of each, and the values of each as writeRow takes them.
class IRowSource {
public:
    /// The number of rows.
    virtual std::size_t rowCount() const = 0;
    /// The index value of row i.
    virtual uint32_t rowKey(std::size_t i) const = 0;
    /// The values of row i: sets `values` to them and returns their count.
    /// They must stay valid until the next call.
    virtual std::size_t rowValues(std::size_t i, const CellValue** values) = 0;

protected:
    ~IRowSource() = default;
};

/// The writable handle of a table. lock() takes the table's lock, which is
/// recursive for the locking thread and shared with readers on other threads
/// (getRows waits for it). Row operations and row writes belong between lock()
/// and unlock(); the outermost unlock() that changed rows notifies subscribers.
/// Hold the lock with a Data::WriteLock (WriteLock.h), so that an exception
/// between the two (std::bad_alloc from any write) still unlocks.
///
/// Every operation leaves the table whole when it throws: a row is there or
/// not, with its key; a writeRow that runs out of memory halfway keeps the
/// values written before. The scope goes on, and its unlock notifies what it
/// did change.
class ITableWriter : public IRefCounted {
public:
    /// Takes the table's write lock (recursive for this thread).
    virtual void lock() = 0;
    /// Never throws, so that it can end a scope from a destructor: the lock is
    /// released and the notice delivered even when memory has run out (the
    /// notice needs no memory), and a subscriber's exception is caught and
    /// logged (ChangeNotice.h).
    virtual void unlock() noexcept = 0;
    /// The row whose index column equals key.value, or null.
    virtual comptr<IRow> findRow(const RowKey& key) = 0;
    /// That row, or a new one with the index column set and every other
    /// column empty (0, false, empty text).
    virtual comptr<IRow> addRow(const RowKey& key) = 0;
    /// Removes the row if there is one.
    virtual void removeRow(const RowKey& key) = 0;
    /// The same as addRow(key) followed by one setter call per value, in
    /// order, under one lock: a value whose column the table lacks, or has
    /// with another type, is skipped, and so is the index column.
    virtual void writeRow(const RowKey& key, const CellValue* values, std::size_t count) = 0;
    /// Removes every row whose index value is not among keys[0..count), as
    /// removeRow of each would, in one pass under one lock. The keys may come
    /// in any order and repeat; ascending order spares a sort.
    virtual void removeRowsNotIn(const uint32_t* keys, std::size_t count) = 0;
    /// The same as writeRow of every row of `rows` in turn, under one lock.
    /// Rows whose keys ascend without repeats are written in one pass over
    /// the table, in no particular order (so rowValues may be asked for them
    /// in any order); other rows one by one, in their order. When memory
    /// runs out, every row is there or not, with its key, and holds for each
    /// column its old value or the one written (a row's values are written
    /// in order, as writeRow writes them); the scope's notice counts the rows
    /// written.
    virtual void writeRows(IRowSource& rows) = 0;

protected:
    ~ITableWriter() = default;
};

}  // namespace Data
