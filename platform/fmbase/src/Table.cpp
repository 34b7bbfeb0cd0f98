#include "Table.h"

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
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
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
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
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
    m_mutex.lock();
    if (m_depth++ == 0) {
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        ++m_scope;
    }
}

void Table::endScope() {
    // Only the owning thread may leave a scope; anyone else's unlock is a
    // mistake that must not release a lock it does not hold.
    if (m_owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
    if (--m_depth > 0) {
        m_mutex.unlock();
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
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();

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

void Table::addRow(uint32_t key, Binding& binding) {
    Scope scope(*this);
    auto [it, inserted] = m_rows.try_emplace(key);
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

void Table::write(Binding& binding, const CellWrite& w) {
    const ColumnDef* column = m_def->find(w.col, w.type);
    // The index column is the row's key in the map; it is not rewritten.
    if (column == nullptr || w.col == m_def->indexColumn()) return;
    Scope scope(*this);
    Slot* slot = resolve(binding);
    if (slot == nullptr) return;
    // A snapshot still sees this version: write into a copy.
    if (slot->data->shared()) slot->data = comptr<RowData>(slot->data->clone());
    applyWrite(*slot->data, *column, w);
    if (slot->scope != m_scope) {
        slot->scope = m_scope;
        ++m_changed;
    }
}

uint64_t Table::readNumber(Binding& binding, NameId col, ColumnType type) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Slot* slot = resolve(binding);
    return fmbase::readNumber(*m_def, slot ? slot->data.get() : nullptr, col, type);
}

std::u16string Table::readText(Binding& binding, NameId col) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Slot* slot = resolve(binding);
    return fmbase::readText(*m_def, slot ? slot->data.get() : nullptr, col);
}

std::string Table::readBlob(Binding& binding, NameId col) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Slot* slot = resolve(binding);
    return fmbase::readBlob(*m_def, slot ? slot->data.get() : nullptr, col);
}

void Table::detach() {
    Rows rows;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        rows.swap(m_rows);
        ++m_erasures;
        m_databaseSubscribers.reset();
    }
    // The rows are freed (and wiped) here, outside the lock.
}

}  // namespace fmbase
