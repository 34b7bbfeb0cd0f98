/*
 * Takes over the definition and row version that its reads use.
 */
#include "SnapshotRow.h"

#include <utility>

namespace fmbase {

SnapshotRow::SnapshotRow(std::shared_ptr<const ContainerDef> def, comptr<RowData> data)
    : m_def(std::move(def)), m_data(std::move(data)) {}

}  // namespace fmbase
