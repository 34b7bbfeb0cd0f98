#pragma once

#include "RefCounted.h"
#include "Table.h"
#include "WriterRow.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ITableWriter.h"

namespace fmbase {

// The writable handle of a table.
class TableWriter final : public RefCounted<TableWriter, Data::ITableWriter> {
public:
    explicit TableWriter(comptr<Table> table);

    // The interface splits a scope over two calls, which the analysis
    // cannot pair; the table's own scope code is checked.
    void lock() override FM_NO_THREAD_SAFETY_ANALYSIS { m_table->beginScope(); }
    void unlock() noexcept override FM_NO_THREAD_SAFETY_ANALYSIS { m_table->endScope(); }
    comptr<Data::IRow> findRow(const Data::RowKey& key) override;
    comptr<Data::IRow> addRow(const Data::RowKey& key) override;
    void removeRow(const Data::RowKey& key) override { m_table->removeRow(key.value); }
    void writeRow(const Data::RowKey& key, const Data::CellValue* values, std::size_t count) override {
        m_table->writeRow(key.value, values, count);
    }
    void removeRowsNotIn(const uint32_t* keys, std::size_t count) override { m_table->removeRowsNotIn(keys, count); }
    void writeRows(Data::IRowSource& rows) override { m_table->writeRows(rows); }

private:
    friend class RefCounted<TableWriter, Data::ITableWriter>;
    ~TableWriter() = default;

    // A row object for `binding`. The last two handed out are reused when
    // their holders have let go of them, so that filling a table row by row
    // does not allocate a row object per row (two, because `row =
    // addRow(...)` still holds the previous row during the call). Called
    // under the table's lock.
    comptr<Data::IRow> rowFor(const Table::Binding& binding);

    comptr<Table> m_table;
    comptr<WriterRow> m_spares[2];
    unsigned m_next = 0;
};

}  // namespace fmbase
