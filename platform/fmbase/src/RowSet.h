#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ContainerDef.h"
#include "RefCounted.h"
#include "RowData.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IRowSet.h"

namespace fmbase {

// A snapshot of a table: the row versions that were current when it was
// taken, in ascending index order.
class RowSet final : public RefCounted<RowSet, Data::IRowSet> {
public:
    RowSet(std::shared_ptr<const ContainerDef> def, std::vector<comptr<RowData>> rows);

    uint32_t count() const override { return static_cast<uint32_t>(m_rows.size()); }
    comptr<Data::IRow> getRow(uint32_t index) const override;

private:
    friend class RefCounted<RowSet, Data::IRowSet>;
    ~RowSet() = default;

    std::shared_ptr<const ContainerDef> m_def;
    std::vector<comptr<RowData>> m_rows;
};

}  // namespace fmbase
