#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "CellAccess.h"
#include "ContainerDef.h"
#include "NodePool.h"
#include "RefCounted.h"
#include "RowData.h"
#include "Lock.h"
#include "Subscribers.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ITable.h"
#include "fmbase/data/ITableWriter.h"

namespace fmbase {

// A table: rows kept in a map by the value of the index column, each row a
// shared, copy-on-write RowData. Every read and write goes under one
// recursive mutex; a snapshot copies the row pointers under it, and a write
// copies a row first when a snapshot still holds it, so a snapshot sees
// either all or none of a write scope.
class Table final : public RefCounted<Table, Data::ITable> {
public:
    struct Slot {
        comptr<RowData> data;
        // The write scope that last added or wrote the row, so that a row is
        // counted once per scope.
        uint64_t scope = 0;
    };
    // The nodes come from a pool of the map's own (NodePool.h).
    using Rows = std::map<uint32_t, Slot, std::less<uint32_t>, PoolAllocator<std::pair<const uint32_t, Slot>>>;

    // Where a writer row finds its row again: the map iterator stays valid
    // until a row is erased, which the erase count tells.
    struct Binding {
        uint32_t key = 0;
        Rows::iterator it;
        uint64_t erasures = 0;
        bool bound = false;
    };

    // `databaseSubscribers` hears every notice too (may be null).
    Table(std::shared_ptr<const ContainerDef> def, std::shared_ptr<Subscribers> databaseSubscribers);

    // ITable
    comptr<Data::IRowSet> getRows() override;
    comptr<Data::ITableWriter> getWriter() override;
    comptr<Data::IRow> getRow(const Data::RowKey& key) override;
    NameId name() const override { return m_def->name(); }
    NameId indexColumn() const override { return m_def->indexColumn(); }
    Data::SubscriptionId subscribe(Data::ChangeCallback callback) override;
    void unsubscribe(Data::SubscriptionId id) override;

    const std::shared_ptr<const ContainerDef>& definition() const noexcept { return m_def; }

    // The write lock, a NestingMutex (Lock.h): beginScope nests on the
    // owning thread (the lock is taken once, by the outermost scope); the
    // outermost endScope releases the lock and then, when rows changed,
    // notifies. endScope when no thread holds the lock does nothing; from a
    // thread other than the holder it is a mistake, which debug builds stop
    // on. It ends a scope, often from a destructor, so it never throws: it
    // allocates nothing, and an exception of a subscriber is caught
    // (Subscribers.h).
    void beginScope() FM_ACQUIRE(m_lock);
    void endScope() noexcept FM_RELEASE(m_lock);

    // One scope level held for the duration of a call.
    class FM_SCOPED_CAPABILITY Scope {
    public:
        explicit Scope(Table& t) FM_ACQUIRE(t.m_lock) : m_t(t) { m_t.beginScope(); }
        ~Scope() FM_RELEASE() { m_t.endScope(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Table& m_t;
    };

    // Row operations of the writer; each is a scope of its own when the
    // caller holds no scope. False when there is no such row.
    bool findRow(uint32_t key, Binding& binding);
    void addRow(uint32_t key, Binding& binding);
    void removeRow(uint32_t key);
    // ITableWriter::writeRow and removeRowsNotIn.
    void writeRow(uint32_t key, const Data::CellValue* values, std::size_t count);
    void removeRowsNotIn(const uint32_t* keys, std::size_t count);

    // Cell access of a writer row.
    void write(Binding& binding, const CellWrite& w);
    uint64_t readNumber(Binding& binding, NameId col, ColumnType type);
    std::u16string readText(Binding& binding, NameId col);
    std::string readBlob(Binding& binding, NameId col);

    // Called when the table leaves its database: its rows go (and are wiped
    // once no snapshot holds them) and it stops telling the database.
    void detach() noexcept;

private:
    friend class RefCounted<Table, Data::ITable>;
    ~Table() = default;

    // The slot of a bound row, found again after erasures; null when gone.
    Slot* resolve(Binding& binding) FM_REQUIRES(m_lock);
    // Asks for the memory a few nodes after `it`'s (see Table.cpp).
    static void prefetchAhead(Rows::iterator it) noexcept;
    // The row of `key`, made (and counted as added) when there is none.
    // Called within a scope.
    Rows::iterator rowOf(uint32_t key) FM_REQUIRES(m_lock);
    // Stores one cell into a slot's row (copying the row first when a
    // snapshot holds it) and counts the row as changed once per scope.
    // Called within a scope.
    void writeSlot(Slot& slot, const ColumnDef& column, const CellWrite& w) FM_REQUIRES(m_lock);

    const std::shared_ptr<const ContainerDef> m_def;
    NestingMutex m_lock;
    Rows m_rows FM_GUARDED_BY(m_lock);
    uint64_t m_erasures FM_GUARDED_BY(m_lock) = 0;
    // The columns of the last writeRow, by position in its values: a writer
    // sends the same columns row after row, and each is then found with one
    // comparison instead of a lookup.
    struct PlannedColumn {
        NameId col = 0;
        ColumnType type = ColumnType::Dword;
        const ColumnDef* column = nullptr;  // null: no such column of that type
    };
    std::vector<PlannedColumn> m_plan FM_GUARDED_BY(m_lock);
    // The row rowOf last returned, while no row has been erased since: rows
    // written in ascending key order find the next one beside it.
    Rows::iterator m_lastRow FM_GUARDED_BY(m_lock){};
    uint64_t m_lastRowErasures FM_GUARDED_BY(m_lock) = ~uint64_t{0};
    uint64_t m_scope FM_GUARDED_BY(m_lock) = 0;
    uint32_t m_added FM_GUARDED_BY(m_lock) = 0;
    uint32_t m_changed FM_GUARDED_BY(m_lock) = 0;
    uint32_t m_removed FM_GUARDED_BY(m_lock) = 0;
    std::shared_ptr<Subscribers> m_databaseSubscribers FM_GUARDED_BY(m_lock);

    Subscribers m_subscribers;
};

}  // namespace fmbase
