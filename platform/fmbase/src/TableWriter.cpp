/*
 * Finds or adds a table row under the table's lock and returns a row object bound to it, reusing
 * one of two kept objects when no caller holds it.
 */
#include "TableWriter.h"

#include <utility>

namespace fmbase {

TableWriter::TableWriter(comptr<Table> table) : m_table(std::move(table)) {}

comptr<Data::IRow> TableWriter::rowFor(const Table::Binding& binding) {
    // A count of 1 is this writer's own reference: no one else can reach it.
    for (comptr<WriterRow>& spare : m_spares) {
        if (spare && spare->refCount() == 1) {
            spare->rebind(binding);
            return comptr<Data::IRow>(spare);
        }
    }
    // Each slot is empty or still held elsewhere; replacing one drops only this writer's
    // reference, so a caller's row object lives on.
    comptr<WriterRow>& slot = m_spares[m_next];
    m_next = (m_next + 1) % 2;
    slot = comptr<WriterRow>(new WriterRow(m_table, binding));
    return comptr<Data::IRow>(slot);
}

comptr<Data::IRow> TableWriter::findRow(const Data::RowKey& key) {
    // Spans both calls, because the lock also guards m_spares.
    Table::Scope scope(*m_table);
    Table::Binding binding;
    if (!m_table->findRow(key.value, binding)) return nullptr;
    return rowFor(binding);
}

comptr<Data::IRow> TableWriter::addRow(const Data::RowKey& key) {
    // Table::addRow's own scope nests in this one, so subscribers are notified only after rowFor
    // has returned.
    Table::Scope scope(*m_table);
    Table::Binding binding;
    m_table->addRow(key.value, binding);
    return rowFor(binding);
}

}  // namespace fmbase
