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

namespace {

// Gives back the table's reference of every row (a row no snapshot holds is
// zeroed and freed).
void releaseAll(Table::Rows& rows) noexcept {
    for (Table::Entry& e : rows) e.data->release();
    rows.clear();
}

// The vector keeps its room.
void releaseAll(std::vector<RowData*>& spares) noexcept {
    for (RowData* d : spares) d->release();
    spares.clear();
}

}  // namespace

Table::Table(std::shared_ptr<const ContainerDef> def, std::shared_ptr<Subscribers> databaseSubscribers)
    : m_def(std::move(def)), m_databaseSubscribers(std::move(databaseSubscribers)) {}

Table::~Table() {
    releaseAll(m_spare);
    releaseAll(m_rows);
}

comptr<Data::IRowSet> Table::getRows() {
    std::vector<comptr<RowData>> rows;
    {
        Guard<NestingMutex> lock(m_lock);
        rows.reserve(m_rows.size());
        for (const Entry& e : m_rows) rows.push_back(comptr<RowData>(e.data));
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
        const std::size_t at = lowerBound(key.value);
        if (at == m_rows.size() || m_rows[at].key != key.value) return nullptr;
        data = comptr<RowData>(m_rows[at].data);
    }
    return comptr<Data::IRow>(new SnapshotRow(m_def, std::move(data)));
}

Data::SubscriptionId Table::subscribe(Data::ChangeCallback callback) {
    return m_subscribers.subscribe(std::move(callback));
}

void Table::unsubscribe(Data::SubscriptionId id) { m_subscribers.unsubscribe(id); }

void Table::beginScope() {
    if (!m_lock.lock()) return;
    if (++m_scope == 0) {
        // The scope numbers went round: no row may look written in the new
        // scope already.
        for (Entry& e : m_rows) e.scope = 0;
        m_scope = 1;
    }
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
    if (!m_spare.empty() && m_spareScope != m_scope) releaseSpares();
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

std::size_t Table::lowerBound(uint32_t key) const {
    // A key past the last row (rows added in ascending order) needs no search.
    if (m_rows.empty() || m_rows.back().key < key) return m_rows.size();
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key, [](const Entry& e, uint32_t k) { return e.key < k; });
    return static_cast<std::size_t>(it - m_rows.begin());
}

bool Table::findRow(uint32_t key, Binding& binding) {
    Scope scope(*this);
    const std::size_t at = lowerBound(key);
    if (at == m_rows.size() || m_rows[at].key != key) return false;
    binding = Binding{key, at, m_layout, true};
    return true;
}

std::size_t Table::variableBytes(const Data::CellValue* values, std::size_t count) const noexcept {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Data::CellValue& v = values[i];
        if (v.type == Data::CellValue::Type::String) {
            bytes += v.length * sizeof(char16_t);
        } else if (v.type == Data::CellValue::Type::Blob) {
            bytes += v.length;
        }
    }
    return bytes;
}

Table::Entry Table::newEntry(uint32_t key, std::size_t valueBytes) {
    RowData* data;
    if (!m_spare.empty() && m_spare.back()->roomFor(*m_def, valueBytes)) {
        data = m_spare.back();
        m_spare.pop_back();
    } else {
        // While a bulk write copies rows into a block (or finds the rows
        // held, and will), its new rows are cut from the block too: a
        // reader holds the rows, so none was dropped to be made again.
        data = m_fill != nullptr && m_fill->active() ? RowData::createInto(*m_def, valueBytes, *m_fill) : nullptr;
        if (data == nullptr) data = RowData::create(*m_def, valueBytes);
        data->addRef();
    }
    data->setNumber(m_def->indexDef(), key);
    return Entry{key, m_scope, data};
}

std::size_t Table::rowOf(uint32_t key, std::size_t valueBytes) {
    const std::size_t at = lowerBound(key);
    if (at != m_rows.size() && m_rows[at].key == key) return at;
    const Entry entry = newEntry(key, valueBytes);
    try {
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), entry);
    } catch (...) {
        entry.data->release();
        throw;
    }
    ++m_layout;
    ++m_added;
    return at;
}

void Table::addRow(uint32_t key, Binding& binding) {
    Scope scope(*this);
    const std::size_t at = rowOf(key);
    binding = Binding{key, at, m_layout, true};
}

void Table::removeRow(uint32_t key) {
    Scope scope(*this);
    const std::size_t at = lowerBound(key);
    if (at == m_rows.size() || m_rows[at].key != key) return;
    RowData* data = m_rows[at].data;
    if (sparse(m_rows.size() - 1)) {
        // The rows that stay move into a vector of their size, made first.
        Rows next;
        next.reserve(m_rows.size() - 1);
        next.insert(next.end(), m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(at));
        next.insert(next.end(), m_rows.begin() + static_cast<std::ptrdiff_t>(at) + 1, m_rows.end());
        m_rows.swap(next);
    } else {
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(at));
    }
    data->release();
    ++m_layout;
    ++m_removed;
}

bool Table::sparse(std::size_t rows) const noexcept {
    // A vector left with less than a quarter of its room in use gives the
    // rest back.
    constexpr std::size_t kLeast = 256;
    return m_rows.capacity() > kLeast && rows < m_rows.capacity() / 4;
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
    const auto listed = [&](const uint32_t*& k, uint32_t key) {
        while (k != end && *k < key) ++k;
        return k != end && *k == key;
    };
    // The kept rows close up in place, or move into a vector of their size
    // (made before anything changes) when few remain: counted first, when
    // the keys are few enough for that.
    bool shrink = false;
    std::size_t keep = 0;
    if (sparse(std::min(count, m_rows.size()))) {
        const uint32_t* k = keys;
        for (const Entry& e : m_rows) keep += listed(k, e.key) ? 1u : 0u;
        if (keep == m_rows.size()) return;
        shrink = sparse(keep);
    }
    Rows next;
    if (shrink) next.reserve(keep);
    // Room for spares: none when few rows remain (they would outnumber the
    // rows), else a quarter of the rows before the removal.
    const std::size_t spareRoom = shrink ? 0 : m_rows.size() / 4;
    std::size_t kept = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const Entry e = m_rows[r];
        if (listed(keys, e.key)) {
            if (shrink) {
                next.push_back(e);
            } else {
                m_rows[kept++] = e;
            }
            continue;
        }
        keepOrRelease(e.data, spareRoom);
        ++m_removed;
    }
    if (shrink) {
        m_rows.swap(next);
    } else {
        if (kept == m_rows.size()) return;
        m_rows.resize(kept);
    }
    ++m_layout;
}

Table::Entry* Table::resolve(Binding& binding) {
    if (!binding.bound || binding.layout != m_layout) {
        const std::size_t at = lowerBound(binding.key);
        if (at == m_rows.size() || m_rows[at].key != binding.key) {
            binding.bound = false;
            return nullptr;
        }
        binding.position = at;
        binding.layout = m_layout;
        binding.bound = true;
    }
    return &m_rows[binding.position];
}

void Table::own(Entry& entry) {
    RowData* data = entry.data;
    if (!data->shared()) {
        // Only the table holds it: written in place, unless a bulk write
        // finds it in a block whose other rows are mostly gone; it then
        // moves, so that a few rows left from a large copy do not keep its
        // blocks.
        if (m_fill == nullptr) return;
        RowBlock* block = data->block();
        if (block == nullptr || m_fill->filling(block) || !block->sparse()) return;
    }
    // A snapshot still sees this version: write into a copy.
    RowData* copy = m_fill != nullptr ? data->cloneInto(*m_def, *m_fill) : nullptr;
    if (copy == nullptr) copy = data->clone(*m_def);
    copy->addRef();
    data->release();
    entry.data = copy;
}

void Table::write(Binding& binding, const CellWrite& w) {
    const ColumnDef* column = m_def->find(w.col, w.type);
    // The index column is the row's key; it is not rewritten.
    if (column == nullptr || w.col == m_def->indexColumn()) return;
    Scope scope(*this);
    Entry* entry = resolve(binding);
    if (entry == nullptr) return;
    own(*entry);
    applyWrite(&entry->data, *m_def, *column, w);
    if (entry->scope != m_scope) {
        entry->scope = m_scope;
        ++m_changed;
    }
}

void Table::writeValues(Entry& entry, const Data::CellValue* values, std::size_t count) {
    if (m_plan.size() < count) m_plan.resize(count);
    PlannedColumn* plan = m_plan.data();
    bool counted = entry.scope == m_scope;
    bool owned = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Data::CellValue& v = values[i];
        PlannedColumn& planned = plan[i];
        if (planned.col != v.col || planned.valueType != v.type) [[unlikely]] {
            planned = planColumn(v);
        }
        const ColumnDef* column = planned.column;
        if (column == nullptr) continue;
        const bool variable = column->type == ColumnType::String || column->type == ColumnType::Blob;
        // As setBlob: bytes that are not there are not stored.
        if (variable && v.data == nullptr && v.length != 0 && column->type == ColumnType::Blob) continue;
        // The row's version this scope may change: made private (copied when
        // a snapshot holds it) at the first value that is written.
        if (!owned) [[unlikely]] {
            own(entry);
            owned = true;
        }
        if (!variable) {
            entry.data->setNumber(*column, v.number);
        } else {
            const void* data = v.data;
            if (data == nullptr) data = column->type == ColumnType::String ? static_cast<const void*>(u"") : "";
            applyWrite(&entry.data, *m_def, *column, CellWrite{v.col, column->type, 0, data, v.length});
        }
        if (!counted) [[unlikely]] {
            entry.scope = m_scope;
            ++m_changed;
            counted = true;
        }
    }
}

Table::PlannedColumn Table::planColumn(const Data::CellValue& v) const noexcept {
    const ColumnType type = toColumnType(v.type);
    const ColumnDef* column = v.col == m_def->indexColumn() ? nullptr : m_def->find(v.col, type);
    return PlannedColumn{v.col, v.type, column};
}

void Table::writeRow(uint32_t key, const Data::CellValue* values, std::size_t count) {
    Scope scope(*this);
    const std::size_t at = rowOf(key, variableBytes(values, count));
    writeValues(m_rows[at], values, count);
}

void Table::writeRows(Data::IRowSource& source) {
    Scope scope(*this);
    // The rows copied during the write are cut from blocks; when none was
    // needed, the blocks kept for it are freed.
    class Bulk {
    public:
        explicit Bulk(Table& t) FM_REQUIRES(t.m_lock) : m_t(t), m_fill(t.m_blocks.blocks) { m_t.m_fill = &m_fill; }
        ~Bulk() FM_NO_THREAD_SAFETY_ANALYSIS {
            m_t.m_fill = nullptr;
            m_fill.finish();
            if (!m_fill.tookAny()) m_t.m_blocks.blocks->trim();
        }
        Bulk(const Bulk&) = delete;
        Bulk& operator=(const Bulk&) = delete;

    private:
        Table& m_t;
        RowBlockFiller m_fill;
    };
    Bulk bulk(*this);
    RowBlockFiller& fill = *m_fill;
    const std::size_t n = source.rowCount();
    // Whether the keys ascend, and how many of them are new, in one walk.
    const std::size_t old = m_rows.size();
    std::size_t absent = 0;
    bool ascending = true;
    for (std::size_t i = 0, r = 0, previous = 0; i < n; ++i) {
        const uint32_t key = source.rowKey(i);
        if (i != 0 && key <= previous) {
            ascending = false;
            break;
        }
        previous = key;
        while (r < old && m_rows[r].key < key) ++r;
        if (r == old || m_rows[r].key != key) ++absent;
    }
    const Data::CellValue* values = nullptr;
    if (!ascending) {
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t key = source.rowKey(i);
            const std::size_t count = source.rowValues(i, &values);
            writeRow(key, values, count);
        }
        return;
    }

    if (absent == 0) {
        // Every row is there: each is written where it stands.
        for (std::size_t i = 0, r = 0; i < n; ++i) {
            const uint32_t key = source.rowKey(i);
            while (m_rows[r].key < key) ++r;
            if (r + 8 < old) __builtin_prefetch(m_rows[r + 8].data);
            const std::size_t count = source.rowValues(i, &values);
            writeValues(m_rows[r], values, count);
        }
        return;
    }

    // A reader that holds the rows holds them all: when it holds the last,
    // the rows written are copied, and the new rows met before the first
    // copy are cut from the blocks too.
    if (old != 0 && m_rows[old - 1].data->shared()) fill.expectCopies();

    // The new rows are merged in from the back: the vector grows once to
    // its new size, and each old row moves at most once, to its final
    // place, as the merge passes it.
    m_rows.reserve(old + absent);
    m_rows.resize(old + absent, Entry{0, 0, nullptr});
    ++m_layout;
    std::size_t r = old;           // old rows [0, r) not yet moved
    std::size_t w = old + absent;  // rows [w, end) in their final place
    try {
        for (std::size_t i = n; i-- > 0;) {
            const uint32_t key = source.rowKey(i);
            while (r > 0 && m_rows[r - 1].key > key) m_rows[--w] = m_rows[--r];
            if (r > 8) __builtin_prefetch(m_rows[r - 8].data);
            const std::size_t count = source.rowValues(i, &values);
            if (r > 0 && m_rows[r - 1].key == key) {
                m_rows[--w] = m_rows[--r];
            } else {
                m_rows[w - 1] = newEntry(key, variableBytes(values, count));
                --w;
                ++m_added;
            }
            writeValues(m_rows[w], values, count);
        }
    } catch (...) {
        // The rows not reached stay in front; the gap between them and the
        // rows merged closes, so that every row is in the vector once.
        std::move(m_rows.begin() + static_cast<std::ptrdiff_t>(w), m_rows.end(),
                  m_rows.begin() + static_cast<std::ptrdiff_t>(r));
        m_rows.resize(r + (old + absent - w));
        throw;
    }
    assert(r == w);
}

void Table::keepOrRelease(RowData* data, std::size_t room) noexcept {
    // Only a row no snapshot holds is kept; it is zeroed now, as a freed row
    // would be.
    if (m_spare.size() < room && !data->shared()) {
        data->clear(*m_def);
        try {
            m_spare.push_back(data);
            m_spareScope = m_scope;
            return;
        } catch (...) {
            // No room for the spare: the row is freed as before.
        }
    }
    data->release();
}

void Table::releaseSpares() noexcept {
    // The vector keeps its room (a pointer for at most a quarter of the
    // rows) for the next removal.
    releaseAll(m_spare);
}

uint64_t Table::readNumber(Binding& binding, NameId col, ColumnType type) {
    Guard<NestingMutex> lock(m_lock);
    Entry* entry = resolve(binding);
    return fmbase::readNumber(*m_def, entry ? entry->data : nullptr, col, type);
}

std::u16string Table::readText(Binding& binding, NameId col) {
    Guard<NestingMutex> lock(m_lock);
    Entry* entry = resolve(binding);
    return fmbase::readText(*m_def, entry ? entry->data : nullptr, col);
}

std::string Table::readBlob(Binding& binding, NameId col) {
    Guard<NestingMutex> lock(m_lock);
    Entry* entry = resolve(binding);
    return fmbase::readBlob(*m_def, entry ? entry->data : nullptr, col);
}

void Table::detach() noexcept {
    // The rows leave the table under the lock and are freed (and zeroed,
    // where no snapshot holds them) after it.
    Rows rows;
    std::vector<RowData*> spares;
    {
        Guard<NestingMutex> lock(m_lock);
        rows.swap(m_rows);
        spares.swap(m_spare);
        ++m_layout;
        m_databaseSubscribers.reset();
    }
    releaseAll(spares);
    releaseAll(rows);
    m_blocks.blocks->trim();
}

}  // namespace fmbase
