#pragma once

#include <utility>

#include "fmbase/comptr.h"
#include "fmbase/data/ITableWriter.h"

namespace Data {

/// Holds a table's write lock for a scope: lock() in the constructor,
/// unlock() in the destructor, so that the lock is released, and the scope's
/// notice sent, however the scope ends, by an exception too.
///
///     Data::WriteLock lock(table->getWriter());
///     lock->writeRow(key, values, count);   // may throw std::bad_alloc
///
/// A null writer holds nothing. Neither copied nor moved: the lock belongs to
/// the thread and the scope that took it.
class WriteLock {
public:
    explicit WriteLock(comptr<ITableWriter> writer) : m_writer(std::move(writer)) {
        if (m_writer) m_writer->lock();
    }
    ~WriteLock() {
        if (m_writer) m_writer->unlock();
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    ITableWriter* operator->() const noexcept { return m_writer.get(); }
    const comptr<ITableWriter>& writer() const noexcept { return m_writer; }

    /// Whether the guard holds anything (the handle was not null).
    explicit operator bool() const noexcept { return static_cast<bool>(m_writer); }

private:
    comptr<ITableWriter> m_writer;
};

}  // namespace Data
