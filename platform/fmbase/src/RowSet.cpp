/*
 * Hands out a snapshot's row versions by position, each wrapped in a new SnapshotRow; a position
 * past the end gives null.
 */
#include "RowSet.h"

#include <utility>

#include "SnapshotRow.h"

namespace fmbase {

RowSet::RowSet(std::shared_ptr<const ContainerDef> def, std::vector<comptr<RowData>> rows)
    : m_def(std::move(def)), m_rows(std::move(rows)) {}

comptr<Data::IRow> RowSet::getRow(uint32_t index) const {
    if (index >= m_rows.size()) return nullptr;
    return comptr<Data::IRow>(new SnapshotRow(m_def, m_rows[index]));
}

}  // namespace fmbase
