#include "ContainerDef.h"

#include <algorithm>

namespace fmbase {

namespace {

bool isNumber(ColumnType type) {
    return type == ColumnType::Dword || type == ColumnType::Dword64 || type == ColumnType::Byte ||
           type == ColumnType::Bool;
}

}  // namespace

ContainerDef::ContainerDef(Kind kind, NameId name, const std::vector<std::pair<NameId, ColumnType>>& columns,
                           NameId indexColumn)
    : m_kind(kind), m_name(name), m_indexColumn(indexColumn) {
    m_columns.reserve(columns.size());
    m_lookup.reserve(columns.size());
    for (const auto& [colName, type] : columns) {
        uint16_t slot = 0;
        if (isNumber(type)) {
            slot = m_numberCount++;
        } else if (type == ColumnType::String) {
            slot = m_textCount++;
        } else {
            slot = m_blobCount++;
        }
        if (kind == Kind::Table && colName == indexColumn) m_indexSlot = slot;
        m_lookup.emplace_back(colName, static_cast<uint16_t>(m_columns.size()));
        m_columns.push_back(ColumnDef{colName, type, slot});
    }
    std::sort(m_lookup.begin(), m_lookup.end());

    constexpr std::size_t kMaxDirectSpan = 1024;
    if (!m_lookup.empty()) {
        const std::size_t span = std::size_t{m_lookup.back().first} - m_lookup.front().first + 1;
        if (span <= kMaxDirectSpan) {
            m_firstId = m_lookup.front().first;
            m_direct.assign(span, kNone);
            for (const auto& [colName, pos] : m_lookup) m_direct[std::size_t{colName} - m_firstId] = pos;
        }
    }
}

std::vector<NameId> ContainerDef::columnNames() const {
    std::vector<NameId> names;
    names.reserve(m_columns.size());
    for (const ColumnDef& c : m_columns) names.push_back(c.name);
    return names;
}

int ContainerDef::sortedPosition(NameId col) const noexcept {
    auto it = std::lower_bound(m_lookup.begin(), m_lookup.end(), col,
                               [](const std::pair<NameId, uint16_t>& e, NameId n) { return e.first < n; });
    if (it == m_lookup.end() || it->first != col) return -1;
    return it->second;
}

}  // namespace fmbase
