#include "FieldSet.h"

#include <cassert>
#include <new>
#include <utility>

namespace fmbase {

FieldSet::FieldSet(std::shared_ptr<const ContainerDef> def, std::shared_ptr<Subscribers> databaseSubscribers)
    : m_def(std::move(def)),
      m_data(RowData::create(*m_def)),
      m_written(m_def->columns().size(), 0),
      m_databaseSubscribers(std::move(databaseSubscribers)) {}

void FieldSet::beginUpdate() {
    if (m_lock.lock()) ++m_batch;
}

// The analysis cannot follow a release that depends on who holds the lock.
void FieldSet::endUpdate() noexcept FM_NO_THREAD_SAFETY_ANALYSIS {
    if (!m_lock.heldByCurrentThread()) {
        assert(!m_lock.heldByAnotherThread() && "end of a batch that another thread holds");
        return;
    }
    // A nested batch leaves its level only; the outermost notifies.
    if (m_lock.depth() > 1) {
        m_lock.unlock();
        return;
    }
    Data::ChangeNotice notice;
    notice.kind = Data::ChangeNotice::Kind::FieldSetBatch;
    notice.container = m_def->name();
    // For a field set, `changed` counts the distinct columns the batch wrote.
    notice.changed = std::exchange(m_changed, 0);
    std::shared_ptr<Subscribers> database = m_databaseSubscribers;
    m_lock.unlock();

    // Every batch is told, also one that wrote nothing.
    m_subscribers.notify(notice);
    if (database) database->notify(notice);
}

Data::SubscriptionId FieldSet::subscribe(Data::ChangeCallback callback) {
    return m_subscribers.subscribe(std::move(callback));
}

void FieldSet::unsubscribe(Data::SubscriptionId id) { m_subscribers.unsubscribe(id); }

void FieldSet::writeCell(const CellWrite& w) {
    const int position = m_def->position(w.col);
    if (position < 0) return;
    const ColumnDef& column = m_def->columns()[static_cast<std::size_t>(position)];
    if (column.type != w.type) return;

    Batch batch(*this);

    // The record may move (a longer text): the handle follows it.
    RowData* data = m_data.detach();
    try {
        applyWrite(&data, *m_def, column, w);
    } catch (...) {
        m_data = comptr<RowData>::adopt(data);
        throw;
    }
    m_data = comptr<RowData>::adopt(data);
    uint64_t& written = m_written[static_cast<std::size_t>(position)];
    if (written != m_batch) {
        written = m_batch;
        ++m_changed;
    }
}

uint64_t FieldSet::readNumber(NameId col, ColumnType type) const {
    Guard<NestingMutex> lock(m_lock);
    return fmbase::readNumber(*m_def, m_data.get(), col, type);
}

std::u16string FieldSet::readText(NameId col) const {
    Guard<NestingMutex> lock(m_lock);
    return fmbase::readText(*m_def, m_data.get(), col);
}

std::string FieldSet::readBlob(NameId col) const {
    Guard<NestingMutex> lock(m_lock);
    return fmbase::readBlob(*m_def, m_data.get(), col);
}

void FieldSet::detach() noexcept {
    try {
        // The old values are wiped as they are freed with `empty`, after the
        // lock (made after it) has gone.
        comptr<RowData> empty(RowData::create(*m_def));
        Guard<NestingMutex> lock(m_lock);
        m_data.swap(empty);
        m_databaseSubscribers.reset();
        return;
    } catch (const std::bad_alloc&) {
        // No memory for an empty record: the values are wiped in place.
    }
    Guard<NestingMutex> lock(m_lock);
    m_data->clear(*m_def);
    m_databaseSubscribers.reset();
}

}  // namespace fmbase
