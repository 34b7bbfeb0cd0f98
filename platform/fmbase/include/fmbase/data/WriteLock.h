#pragma once

#include <utility>

#include "fmbase/comptr.h"
#include "fmbase/data/ITableWriter.h"

/// \file
/// Data::WriteLock, a table's write lock held for a scope.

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
    /// Takes `writer`'s lock (nothing when it is null).
    explicit WriteLock(comptr<ITableWriter> writer) : m_writer(std::move(writer)) {
        if (m_writer) m_writer->lock();
    }
    /// Releases the lock; the outermost release notifies the subscribers.
    ~WriteLock() {
        if (m_writer) m_writer->unlock();
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    /// The writer, for the writes of the scope.
    ITableWriter* operator->() const noexcept { return m_writer.get(); }
    /// The writer's handle.
    const comptr<ITableWriter>& writer() const noexcept { return m_writer; }

    /// Whether the guard holds anything (the handle was not null).
    explicit operator bool() const noexcept { return static_cast<bool>(m_writer); }

private:
    comptr<ITableWriter> m_writer;
};

}  // namespace Data
