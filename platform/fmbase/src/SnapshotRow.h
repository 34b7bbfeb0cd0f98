#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CellAccess.h"
#include "ContainerDef.h"
#include "RefCounted.h"
#include "RowData.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IRow.h"

namespace fmbase {

// A read-only row of a snapshot. It holds one version of the row's values,
// which no writer changes while it is held; its setters do nothing.
class SnapshotRow final : public CellAccessors<SnapshotRow, RefCounted<SnapshotRow, Data::IRow>> {
public:
    SnapshotRow(std::shared_ptr<const ContainerDef> def, comptr<RowData> data);

    void writeCell(const CellWrite&) {}
    uint64_t readNumber(NameId col, ColumnType type) const {
        return fmbase::readNumber(*m_def, m_data.get(), col, type);
    }
    std::u16string readText(NameId col) const { return fmbase::readText(*m_def, m_data.get(), col); }
    std::string readBlob(NameId col) const { return fmbase::readBlob(*m_def, m_data.get(), col); }

private:
    friend class RefCounted<SnapshotRow, Data::IRow>;
    ~SnapshotRow() = default;

    std::shared_ptr<const ContainerDef> m_def;
    comptr<RowData> m_data;
};

}  // namespace fmbase
