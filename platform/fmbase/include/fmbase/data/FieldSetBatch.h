#pragma once

#include <utility>

#include "fmbase/comptr.h"
#include "fmbase/data/IFieldSet.h"

/// \file
/// Data::FieldSetBatch, a field set's batch held for a scope.

namespace Data {

/// Holds a field set's batch for a scope: beginUpdate() in the constructor,
/// endUpdate() in the destructor, so that the lock is released, and the
/// batch's one notice sent, however the scope ends, by an exception too.
///
///     Data::FieldSetBatch batch(fieldSet);
///     batch->setString(col, text);   // may throw std::bad_alloc
///
/// A null field set holds nothing. Neither copied nor moved: the batch
/// belongs to the thread and the scope that began it.
class FieldSetBatch {
public:
    /// Begins `set`'s batch (nothing when it is null).
    explicit FieldSetBatch(comptr<IFieldSet> set) : m_set(std::move(set)) {
        if (m_set) m_set->beginUpdate();
    }
    /// Ends the batch; the outermost end notifies the subscribers.
    ~FieldSetBatch() {
        if (m_set) m_set->endUpdate();
    }
    FieldSetBatch(const FieldSetBatch&) = delete;
    FieldSetBatch& operator=(const FieldSetBatch&) = delete;

    /// The field set, for the writes of the batch.
    IFieldSet* operator->() const noexcept { return m_set.get(); }
    /// The field set's handle.
    const comptr<IFieldSet>& fieldSet() const noexcept { return m_set; }

    /// Whether the guard holds anything (the handle was not null).
    explicit operator bool() const noexcept { return static_cast<bool>(m_set); }

private:
    comptr<IFieldSet> m_set;
};

}  // namespace Data
