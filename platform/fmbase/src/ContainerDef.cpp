/*
 * Turns a list of declared columns into a record layout and a lookup by name. The constructor
 * sizes the fixed part, gives each column its slot in declaration order, and last builds the
 * lookup that position() reads. Ids that lie close together get a directly indexed table; for
 * others sortedPosition() searches the sorted list.
 */
#include "ContainerDef.h"

#include <algorithm>

namespace fmbase {

namespace {

std::size_t widthOf(ColumnType type) {
    switch (type) {
        case ColumnType::Dword64:
            return 8;
        case ColumnType::Dword:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

ContainerDef::ContainerDef(Kind kind, NameId name, const std::vector<std::pair<NameId, ColumnType>>& columns,
                           NameId indexColumn)
    : m_kind(kind), m_name(name), m_indexColumn(indexColumn) {
    m_columns.reserve(columns.size());
    m_lookup.reserve(columns.size());
    // Texts are counted before any slot is given out: blob slots start after the last text, even
    // when a blob is declared first.
    for (const auto& [colName, type] : columns) {
        if (type == ColumnType::String) ++m_textCount;
    }
    // The numbers by width, the widest first, so that each lies at an
    // offset of its own alignment without padding between them; the texts
    // come first among the variable-length values, then the blobs.
    std::size_t offsetOfWidth[9] = {};
    std::size_t fixed = 0;
    for (std::size_t width : {8u, 4u, 1u}) {
        offsetOfWidth[width] = fixed;
        for (const auto& c : columns) {
            if (isNumberType(c.second) && widthOf(c.second) == width) fixed += width;
        }
    }
    uint16_t texts = 0;
    uint16_t blobs = 0;
    for (const auto& [colName, type] : columns) {
        uint16_t slot = 0;
        if (isNumberType(type)) {
            // Each width has its own running offset. Byte, Dword, Dword64, Dword get slots 16, 8,
            // 0 and 12; fixed is 17 and rounds up to 20 below.
            std::size_t& next = offsetOfWidth[widthOf(type)];
            slot = static_cast<uint16_t>(next);
            next += widthOf(type);
        } else if (type == ColumnType::String) {
            slot = texts++;
        } else {
            slot = static_cast<uint16_t>(m_textCount + blobs++);
        }
        if (kind == Kind::Table && colName == indexColumn) m_indexPosition = m_columns.size();
        m_lookup.emplace_back(colName, static_cast<uint16_t>(m_columns.size()));
        m_columns.push_back(ColumnDef{colName, type, slot});
    }
    m_blobCount = blobs;
    m_fixedBytes = static_cast<uint32_t>((fixed + 3) / 4 * 4);
    std::sort(m_lookup.begin(), m_lookup.end());

    constexpr std::size_t kMaxDirectSpan = 1024;
    if (!m_lookup.empty()) {
        const std::size_t span = std::size_t{m_lookup.back().first} - m_lookup.front().first + 1;
        // Ids 100, 103 and 105 span 6 entries, three of them kNone. A span over the limit leaves
        // m_direct empty, which sends position() to the search.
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
    // For an id that is absent, lower_bound may stop at the next larger one, so the name is
    // compared too.
    if (it == m_lookup.end() || it->first != col) return -1;
    return it->second;
}

}  // namespace fmbase
