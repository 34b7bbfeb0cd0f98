#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "CellAccess.h"
#include "ContainerDef.h"
#include "RefCounted.h"
#include "RowBlocks.h"
#include "RowData.h"
#include "Lock.h"
#include "Subscribers.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ITable.h"
#include "fmbase/data/ITableWriter.h"

namespace fmbase {

// A table: its rows in one vector sorted by the value of the index column
// (a flat index: 16 bytes a row, walked in key order as one run of memory),
// each row a shared, copy-on-write RowData. Every read and write goes under
// one recursive mutex; a snapshot copies the row pointers under it, and a
// write copies a row first when a snapshot still holds it, so a snapshot
// sees either all or none of a write scope.
class Table final : public RefCounted<Table, Data::ITable> {
public:
    struct Entry {
        uint32_t key;
        // The write scope that last added or wrote the row, so that a row is
        // counted once per scope.
        uint32_t scope;
        // One reference, the table's.
        RowData* data;
    };
    using Rows = std::vector<Entry>;

    // Where a writer row finds its row again: its place in the vector stays
    // valid until a row is added or removed, which the layout count tells.
    struct Binding {
        uint32_t key = 0;
        std::size_t position = 0;
        uint64_t layout = 0;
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
    void writeRows(Data::IRowSource& rows);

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
    ~Table();

    // The place of `key`, or of the first greater key.
    std::size_t lowerBound(uint32_t key) const FM_REQUIRES(m_lock);
    // The entry of a bound row, found again after rows came or went; null
    // when gone.
    Entry* resolve(Binding& binding) FM_REQUIRES(m_lock);
    // The place of the row of `key`, made (and counted as added) when there
    // is none. Called within a scope.
    // A new row has room for `valueBytes` bytes of texts and blobs.
    std::size_t rowOf(uint32_t key, std::size_t valueBytes = 0) FM_REQUIRES(m_lock);
    // A new row of `key` with every other column empty and room for
    // `valueBytes` bytes of texts and blobs. Throws bad_alloc.
    Entry newEntry(uint32_t key, std::size_t valueBytes) FM_REQUIRES(m_lock);
    void keepOrRelease(RowData* data, std::size_t room) noexcept FM_REQUIRES(m_lock);
    void releaseSpares() noexcept FM_REQUIRES(m_lock);
    // The bytes that the texts and blobs among `values` take in a row (at
    // most: values that are skipped count too).
    std::size_t variableBytes(const Data::CellValue* values, std::size_t count) const noexcept;
    // Makes the entry's row private to the table: a copy when a snapshot
    // holds it, cut from a block during a bulk write (writeRows), where a
    // row alone in a mostly empty block moves into the block being filled
    // too.
    void own(Entry& entry) FM_REQUIRES(m_lock);
    // Stores writeRow's values into an entry's row; `counted` tells whether
    // the row already counts in this scope. Called within a scope.
    void writeValues(Entry& entry, const Data::CellValue* values, std::size_t count) FM_REQUIRES(m_lock);
    // Whether a vector of `rows` rows would hold far fewer rows than its
    // room, and should give the room back.
    bool sparse(std::size_t rows) const noexcept FM_REQUIRES(m_lock);

    const std::shared_ptr<const ContainerDef> m_def;
    // The blocks that rows copied in bulk are cut from; closed when the
    // table goes (a block outlives it while a snapshot holds a row of it).
    struct BlocksHold {
        RowBlocks* blocks = RowBlocks::create();
        BlocksHold() = default;
        BlocksHold(const BlocksHold&) = delete;
        BlocksHold& operator=(const BlocksHold&) = delete;
        ~BlocksHold() { blocks->close(); }
    };
    BlocksHold m_blocks;
    NestingMutex m_lock;
    // The filler of the bulk write under way, null outside one.
    RowBlockFiller* m_fill FM_GUARDED_BY(m_lock) = nullptr;
    Rows m_rows FM_GUARDED_BY(m_lock);
    // Counts the adds and removals, which move rows in the vector.
    uint64_t m_layout FM_GUARDED_BY(m_lock) = 0;
    // The columns of the last writeRow, by position in its values: a writer
    // sends the same columns row after row, and each is then found with one
    // comparison instead of a lookup.
    struct PlannedColumn {
        NameId col = 0;
        Data::CellValue::Type valueType = Data::CellValue::Type::Dword;
        const ColumnDef* column = nullptr;  // null: no such column of that type, or the index
    };
    PlannedColumn planColumn(const Data::CellValue& v) const noexcept;
    std::vector<PlannedColumn> m_plan FM_GUARDED_BY(m_lock);
    // Rows a removal dropped, zeroed, that only the table held: a new row of
    // the next scope takes one that has room for its values instead of a new
    // allocation (a sync drops its stale rows in one scope and adds the new
    // ones in the next). At most a quarter of the rows there were are kept;
    // what the scope after the removal does not take is freed at its end.
    std::vector<RowData*> m_spare FM_GUARDED_BY(m_lock);
    uint32_t m_spareScope FM_GUARDED_BY(m_lock) = 0;
    // The write scope under way (see Entry::scope); never 0, the scope of
    // no row.
    uint32_t m_scope FM_GUARDED_BY(m_lock) = 0;
    uint32_t m_added FM_GUARDED_BY(m_lock) = 0;
    uint32_t m_changed FM_GUARDED_BY(m_lock) = 0;
    uint32_t m_removed FM_GUARDED_BY(m_lock) = 0;
    std::shared_ptr<Subscribers> m_databaseSubscribers FM_GUARDED_BY(m_lock);

    Subscribers m_subscribers;
};

}  // namespace fmbase
