#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CellAccess.h"
#include "ContainerDef.h"
#include "RefCounted.h"
#include "RowData.h"
#include "Lock.h"
#include "Subscribers.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IFieldSet.h"

namespace fmbase {

// A single record of columns. beginUpdate takes its recursive lock and the
// outermost endUpdate releases it and notifies once; getters take the lock
// briefly, so a reader on another thread sees a batch entirely or not at all.
class FieldSet final : public CellAccessors<FieldSet, RefCounted<FieldSet, Data::IFieldSet>> {
public:
    // `databaseSubscribers` hears every notice too (may be null).
    FieldSet(std::shared_ptr<const ContainerDef> def, std::shared_ptr<Subscribers> databaseSubscribers);

    // The batch lock, a NestingMutex (Lock.h): the outermost beginUpdate of
    // a thread takes it, nested ones count.
    void beginUpdate() override FM_ACQUIRE(m_lock);
    // When no thread has a batch open it does nothing; from a thread other
    // than the holder it is a mistake, which debug builds stop on. It never
    // throws: it allocates nothing, and an exception of a subscriber is
    // caught (Subscribers.h).
    void endUpdate() noexcept override FM_RELEASE(m_lock);
    NameId name() const override { return m_def->name(); }
    Data::SubscriptionId subscribe(Data::ChangeCallback callback) override;
    void unsubscribe(Data::SubscriptionId id) override;

    const std::shared_ptr<const ContainerDef>& definition() const noexcept { return m_def; }

    // A write outside a batch is a batch of its own.
    void writeCell(const CellWrite& w);
    uint64_t readNumber(NameId col, ColumnType type) const;
    std::u16string readText(NameId col) const;
    std::string readBlob(NameId col) const;

    // Called when the field set leaves its database: its values are wiped
    // and emptied and it stops telling the database.
    void detach() noexcept;

    // One batch held for the duration of a call.
    class FM_SCOPED_CAPABILITY Batch {
    public:
        explicit Batch(FieldSet& set) FM_ACQUIRE(set.m_lock) : m_set(set) { m_set.beginUpdate(); }
        ~Batch() FM_RELEASE() { m_set.endUpdate(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        FieldSet& m_set;
    };

private:
    friend class RefCounted<FieldSet, Data::IFieldSet>;
    ~FieldSet() = default;

    const std::shared_ptr<const ContainerDef> m_def;
    mutable NestingMutex m_lock;
    comptr<RowData> m_data FM_GUARDED_BY(m_lock);
    uint64_t m_batch FM_GUARDED_BY(m_lock) = 0;
    // The batch that last wrote each column (by position), so that the
    // notice counts each written column once.
    std::vector<uint64_t> m_written FM_GUARDED_BY(m_lock);
    uint32_t m_changed FM_GUARDED_BY(m_lock) = 0;
    std::shared_ptr<Subscribers> m_databaseSubscribers FM_GUARDED_BY(m_lock);

    Subscribers m_subscribers;
};

}  // namespace fmbase
