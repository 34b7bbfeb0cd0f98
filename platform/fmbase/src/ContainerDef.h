#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fmbase/NameId.h"

namespace fmbase {

enum class ColumnType : uint8_t { Dword, Dword64, Byte, Bool, String, Blob };

// One declared column: its name, its type and where its value lives in a
// record (RowData.h): for a number, the byte offset of its value in the
// record's fixed part, which holds it in its own width (8 bytes for a dword64,
// 4 for a dword, 1 for a byte or bool); for a text or blob, its place among
// the record's variable-length values (the texts first, then the blobs).
struct ColumnDef {
    NameId name = 0;
    ColumnType type = ColumnType::Dword;
    uint16_t slot = 0;
};

// Whether a column of this type holds a number (kept in the fixed part).
constexpr bool isNumberType(ColumnType type) noexcept {
    return type == ColumnType::Dword || type == ColumnType::Dword64 || type == ColumnType::Byte ||
           type == ColumnType::Bool;
}

// The immutable definition of a table or field set as a template declares
// it. Records are laid out from it once; columns are found by NameId through
// a small lookup built here: a table indexed by NameId when the container's
// ids lie close together (as the ids of one template do), else a sorted list.
class ContainerDef {
public:
    enum class Kind : uint8_t { Table, FieldSet };

    // `columns` must have distinct names; for a table `indexColumn` must be
    // one of them and of type dword.
    ContainerDef(Kind kind, NameId name, const std::vector<std::pair<NameId, ColumnType>>& columns, NameId indexColumn);

    Kind kind() const noexcept { return m_kind; }
    NameId name() const noexcept { return m_name; }
    NameId indexColumn() const noexcept { return m_indexColumn; }
    // The index column (tables only).
    const ColumnDef& indexDef() const noexcept { return m_columns[m_indexPosition]; }

    const std::vector<ColumnDef>& columns() const noexcept { return m_columns; }
    std::vector<NameId> columnNames() const;

    // The record's layout: the bytes of its fixed part (the numbers, a
    // multiple of 4), and how many texts and blobs follow it.
    uint32_t fixedBytes() const noexcept { return m_fixedBytes; }
    uint16_t textCount() const noexcept { return m_textCount; }
    uint16_t blobCount() const noexcept { return m_blobCount; }
    uint16_t varCount() const noexcept { return static_cast<uint16_t>(m_textCount + m_blobCount); }

    // The declared column `col` if it exists and has type `type`, else null.
    // Inline: every cell write looks its column up.
    const ColumnDef* find(NameId col, ColumnType type) const noexcept {
        const int pos = position(col);
        if (pos < 0) return nullptr;
        const ColumnDef& c = m_columns[static_cast<std::size_t>(pos)];
        return c.type == type ? &c : nullptr;
    }
    // The position of `col` in declaration order, or -1.
    int position(NameId col) const noexcept {
        if (!m_direct.empty()) {
            if (col < m_firstId) return -1;
            const std::size_t i = std::size_t{col} - m_firstId;
            if (i >= m_direct.size() || m_direct[i] == kNone) return -1;
            return m_direct[i];
        }
        return sortedPosition(col);
    }

private:
    int sortedPosition(NameId col) const noexcept;

    Kind m_kind;
    NameId m_name;
    NameId m_indexColumn;
    std::size_t m_indexPosition = 0;
    uint32_t m_fixedBytes = 0;
    uint16_t m_textCount = 0;
    uint16_t m_blobCount = 0;
    std::vector<ColumnDef> m_columns;
    // (name, position) sorted by name.
    std::vector<std::pair<NameId, uint16_t>> m_lookup;
    // Position by NameId - m_firstId (kNone where no column), when the ids
    // span few enough values.
    static constexpr uint16_t kNone = 0xFFFF;
    NameId m_firstId = 0;
    std::vector<uint16_t> m_direct;
};

}  // namespace fmbase
