#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/ChangeNotice.h"
#include "fmbase/data/IFieldSet.h"
#include "fmbase/data/IRefCounted.h"
#include "fmbase/data/ITable.h"

/// \file
/// Data::IDatabase, an in-memory account database.

namespace Data {

/// An in-memory account database. Nothing of it ever reaches a disk; string
/// and blob values are wiped from memory when overwritten or dropped.
class IDatabase : public IRefCounted {
public:
    /// The table of that name, or null.
    virtual comptr<ITable> openTable(NameId name) = 0;
    /// Creates the table described under `name` in the loaded template if it
    /// does not exist yet; returns it, or null when the template has no such
    /// table.
    virtual comptr<ITable> createTable(NameId name) = 0;
    /// The field set of that name, made from the template on first use; null
    /// when the template has no such field set.
    virtual comptr<IFieldSet> openFieldSet(NameId name) = 0;
    /// Removes the table; handles still held stay readable but hold no rows.
    virtual void removeTable(NameId name) = 0;
    /// Removes the field set; handles still held stay valid but read empty.
    virtual void removeFieldSet(NameId name) = 0;
    /// Loads the "DATATEMPLATE" resource of that name (see Resource.h).
    /// Nonzero on success, 0 on failure.
    virtual int loadDataTemplateFromRes(std::u16string_view name) = 0;
    /// Loads a template from XML text. Nonzero on success, 0 on failure.
    virtual int loadDataTemplate(const char* xml, std::size_t length) = 0;
    /// Removes every remaining container; the database stays registered.
    virtual void closeDatabase(int flags) = 0;

    /// The id it is registered under (for the account database, the uid).
    virtual uint32_t id() const = 0;
    /// Names of the tables that exist now.
    virtual std::vector<NameId> tables() const = 0;
    /// Names of the field sets that exist now.
    virtual std::vector<NameId> fieldSets() const = 0;
    /// Column names of a container as the template declares them, in order.
    virtual std::vector<NameId> columns(NameId container) const = 0;

    /// Every notice of every container of this database, including the
    /// creation and removal of containers.
    /// Returns the id to unsubscribe with. The callback runs on the writing
    /// thread after the change, outside the lock.
    virtual SubscriptionId subscribe(ChangeCallback callback) = 0;
    /// Once this returns the callback is not running and is never called again.
    virtual void unsubscribe(SubscriptionId id) = 0;

protected:
    ~IDatabase() = default;
};

}  // namespace Data
