#pragma once

#include <cstdint>
#include <string>

#include "CellAccess.h"
#include "RefCounted.h"
#include "Table.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IRow.h"

namespace fmbase {

// A row handed out by a table writer: every read and write goes to the
// table's current version of the row, under the table's lock. Writes to a
// row that has been removed do nothing.
class WriterRow final : public CellAccessors<WriterRow, RefCounted<WriterRow, Data::IRow>> {
public:
    WriterRow(comptr<Table> table, const Table::Binding& binding);

    // Points this row at another row of the same table; only while no one
    // else holds it.
    void rebind(const Table::Binding& binding) { m_binding = binding; }

    void writeCell(const CellWrite& w) { m_table->write(m_binding, w); }
    uint64_t readNumber(NameId col, ColumnType type) const { return m_table->readNumber(m_binding, col, type); }
    std::u16string readText(NameId col) const { return m_table->readText(m_binding, col); }
    std::string readBlob(NameId col) const { return m_table->readBlob(m_binding, col); }

private:
    friend class RefCounted<WriterRow, Data::IRow>;
    ~WriterRow() = default;

    comptr<Table> m_table;
    // Refreshed by the table (under its lock) when the row moved.
    mutable Table::Binding m_binding;
};

}  // namespace fmbase
