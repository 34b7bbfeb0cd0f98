#include "Table.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>
#include <vector>

#include "RowSet.h"
#include "SnapshotRow.h"
#include "TableWriter.h"

namespace fmbase {

Table::Table(std::shared_ptr<const ContainerDef> def, std::shared_ptr<Subscribers> databaseSubscribers)
    : m_def(std::move(def)), m_databaseSubscribers(std::move(databaseSubscribers)) {}

comptr<Data::IRowSet> Table::getRows() {
    std::vector<comptr<RowData>> rows;
    {
        Guard<NestingMutex> lock(m_lock);
        rows.reserve(m_rows.size());
        for (const auto& entry : m_rows) rows.push_back(entry.second.data);
    }
    return comptr<Data::IRowSet>(new RowSet(m_def, std::move(rows)));
}

comptr<Data::ITableWriter> Table::getWriter() {
    return comptr<Data::ITableWriter>(new TableWriter(comptr<Table>(this)));
}

comptr<Data::IRow> Table::getRow(const Data::RowKey& key) {
    comptr<RowData> data;
    {
        Guard<NestingMutex> lock(m_lock);
        auto it = m_rows.find(key.value);
        if (it == m_rows.end()) return nullptr;
        data = it->second.data;
    }
    return comptr<Data::IRow>(new SnapshotRow(m_def, std::move(data)));
}

Data::SubscriptionId Table::subscribe(Data::ChangeCallback callback) {
    return m_subscribers.subscribe(std::move(callback));
}

void Table::unsubscribe(Data::SubscriptionId id) { m_subscribers.unsubscribe(id); }

void Table::beginScope() {
    if (m_lock.lock()) ++m_scope;
}

// The analysis cannot follow a release that depends on who holds the lock.
void Table::endScope() noexcept FM_NO_THREAD_SAFETY_ANALYSIS {
    if (!m_lock.heldByCurrentThread()) {
        assert(!m_lock.heldByAnotherThread() && "end of a write scope that another thread holds");
        return;
    }
    // A nested scope leaves its level only; the outermost notifies.
    if (m_lock.depth() > 1) {
        m_lock.unlock();
        return;
    }
    Data::ChangeNotice notice;
    notice.kind = Data::ChangeNotice::Kind::TableScope;
    notice.container = m_def->name();
    notice.added = std::exchange(m_added, 0);
    notice.changed = std::exchange(m_changed, 0);
    notice.removed = std::exchange(m_removed, 0);
    const bool changed = notice.added != 0 || notice.changed != 0 || notice.removed != 0;
    std::shared_ptr<Subscribers> database = changed ? m_databaseSubscribers : nullptr;
    m_lock.unlock();

    // Subscribers run without the lock, so that they may read the table.
    if (!changed) return;
    m_subscribers.notify(notice);
    if (database) database->notify(notice);
}

bool Table::findRow(uint32_t key, Binding& binding) {
    Scope scope(*this);
    auto it = m_rows.find(key);
    if (it == m_rows.end()) return false;
    binding = Binding{key, it, m_erasures, true};
    return true;
}

void Table::prefetchAhead(Rows::iterator it) noexcept {
    // Rows written in key order have their nodes side by side in the map's
    // pool (NodePool.h), so the node that follows in key order is mostly
    // the one that follows in memory: the memory a few nodes on is asked for
    // early, so that walking a table larger than the caches does not wait
    // for each node in turn.
    constexpr std::size_t kAheadBytes = 256;
    __builtin_prefetch(reinterpret_cast<const char*>(&*it) + kAheadBytes);
}

Table::Rows::iterator Table::rowOf(uint32_t key) {
    // A list that arrives sorted writes each row just after the one before:
    // with that place as the hint the map finds or inserts it in constant
    // time; any other order costs the hint two comparisons.
    Rows::iterator hint = m_rows.end();
    if (m_lastRowErasures == m_erasures) hint = std::next(m_lastRow);
    const std::size_t before = m_rows.size();
    auto it = m_rows.try_emplace(hint, key);
    const bool inserted = m_rows.size() != before;
    if (inserted) {
        try {
            it->second.data = comptr<RowData>(RowData::create(*m_def));
        } catch (...) {
            m_rows.erase(it);
            throw;
        }
        it->second.data->setNumber(m_def->indexSlot(), key);
        it->second.scope = m_scope;
        ++m_added;
    }
    m_lastRow = it;
    m_lastRowErasures = m_erasures;
    return it;
}

void Table::addRow(uint32_t key, Binding& binding) {
    Scope scope(*this);
    auto it = rowOf(key);
    binding = Binding{key, it, m_erasures, true};
}

void Table::removeRow(uint32_t key) {
    Scope scope(*this);
    auto it = m_rows.find(key);
    if (it == m_rows.end()) return;
    m_rows.erase(it);
    ++m_erasures;
    ++m_removed;
}

void Table::removeRowsNotIn(const uint32_t* keys, std::size_t count) {
    std::vector<uint32_t> sorted;
    if (!std::is_sorted(keys, keys + count)) {
        sorted.assign(keys, keys + count);
        std::sort(sorted.begin(), sorted.end());
        keys = sorted.data();
    }
    const uint32_t* const end = keys + count;
    Scope scope(*this);
    // Both sequences ascend: one merge finds the rows to keep.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        prefetchAhead(it);
        while (keys != end && *keys < it->first) ++keys;
        if (keys != end && *keys == it->first) {
            ++it;
            continue;
        }
        it = m_rows.erase(it);
        ++m_erasures;
        ++m_removed;
    }
}

Table::Slot* Table::resolve(Binding& binding) {
    if (!binding.bound || binding.erasures != m_erasures) {
        auto it = m_rows.find(binding.key);
        if (it == m_rows.end()) {
            binding.bound = false;
            return nullptr;
        }
        binding.it = it;
        binding.erasures = m_erasures;
        binding.bound = true;
    }
    return &binding.it->second;
}

void Table::writeSlot(Slot& slot, const ColumnDef& column, const CellWrite& w) {
    // A snapshot still sees this version: write into a copy.
    if (slot.data->shared()) slot.data = comptr<RowData>(slot.data->clone());
    applyWrite(*slot.data, column, w);
    if (slot.scope != m_scope) {
        slot.scope = m_scope;
        ++m_changed;
    }
}

void Table::write(Binding& binding, const CellWrite& w) {
    const ColumnDef* column = m_def->find(w.col, w.type);
    // The index column is the row's key in the map; it is not rewritten.
    if (column == nullptr || w.col == m_def->indexColumn()) return;
    Scope scope(*this);
    Slot* slot = resolve(binding);
    if (slot == nullptr) return;
    writeSlot(*slot, *column, w);
}

void Table::writeRow(uint32_t key, const Data::CellValue* values, std::size_t count) {
    Scope scope(*this);
    Slot& slot = rowOf(key)->second;
    const NameId index = m_def->indexColumn();
    // The row's version this scope may change: made private (copied when a
    // snapshot holds it) at the first value that is written, as write()
    // does per value.
    RowData* row = nullptr;
    bool counted = slot.scope == m_scope;
    if (m_plan.size() < count) m_plan.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Data::CellValue& v = values[i];
        const ColumnType type = toColumnType(v.type);
        PlannedColumn& planned = m_plan[i];
        if (planned.col != v.col || planned.type != type) {
            planned = PlannedColumn{v.col, type, m_def->find(v.col, type)};
        }
        const ColumnDef* column = planned.column;
        if (column == nullptr || v.col == index) continue;
        // As setBlob: bytes that are not there are not stored.
        if (type == ColumnType::Blob && v.data == nullptr && v.length != 0) continue;
        if (row == nullptr) {
            if (slot.data->shared()) slot.data = comptr<RowData>(slot.data->clone());
            row = slot.data.get();
        }
        if (type == ColumnType::String || type == ColumnType::Blob) {
            CellWrite w{v.col, type, 0, v.data, v.length};
            if (w.data == nullptr) w.data = type == ColumnType::String ? static_cast<const void*>(u"") : "";
            applyWrite(*row, *column, w);
        } else {
            row->setNumber(column->slot, v.number);
        }
        if (!counted) {
            slot.scope = m_scope;
            ++m_changed;
            counted = true;
        }
    }
}

uint64_t Table::readNumber(Binding& binding, NameId col, ColumnType type) {
    Guard<NestingMutex> lock(m_lock);
    Slot* slot = resolve(binding);
    return fmbase::readNumber(*m_def, slot ? slot->data.get() : nullptr, col, type);
}

std::u16string Table::readText(Binding& binding, NameId col) {
    Guard<NestingMutex> lock(m_lock);
    Slot* slot = resolve(binding);
    return fmbase::readText(*m_def, slot ? slot->data.get() : nullptr, col);
}

std::string Table::readBlob(Binding& binding, NameId col) {
    Guard<NestingMutex> lock(m_lock);
    Slot* slot = resolve(binding);
    return fmbase::readBlob(*m_def, slot ? slot->data.get() : nullptr, col);
}

void Table::detach() noexcept {
    try {
        // An empty map (with a pool of its own) takes the rows; the lock,
        // made after it, goes first, so the rows are freed (and wiped)
        // outside the lock.
        Rows rows;
        Guard<NestingMutex> lock(m_lock);
        rows.swap(m_rows);
        ++m_erasures;
        m_databaseSubscribers.reset();
        return;
    } catch (const std::bad_alloc&) {
        // No memory for the empty map: the rows go under the lock instead.
    }
    Guard<NestingMutex> lock(m_lock);
    m_rows.clear();
    ++m_erasures;
    m_databaseSubscribers.reset();
}

}  // namespace fmbase
