/*
 * Builds a row by taking over the table reference and copying the binding.
 */
#include "WriterRow.h"

#include <utility>

namespace fmbase {

WriterRow::WriterRow(comptr<Table> table, const Table::Binding& binding)
    : m_table(std::move(table)), m_binding(binding) {}

}  // namespace fmbase
