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

namespace Data {

// An in-memory account database. Nothing of it ever reaches a disk; string
// and blob values are wiped from memory when overwritten or dropped.
class IDatabase : public IRefCounted {
public:
    // The table of that name, or null.
    virtual comptr<ITable> openTable(NameId name) = 0;
    // Creates the table described under `name` in the loaded template if it
    // does not exist yet; returns it, or null when the template has no such
    // table.
    virtual comptr<ITable> createTable(NameId name) = 0;
    // The field set of that name, made from the template on first use; null
    // when the template has no such field set.
    virtual comptr<IFieldSet> openFieldSet(NameId name) = 0;
    virtual void removeTable(NameId name) = 0;
    virtual void removeFieldSet(NameId name) = 0;
    // Loads the "DATATEMPLATE" resource of that name (see Resource.h).
    // Nonzero on success, 0 on failure.
    virtual int loadDataTemplateFromRes(std::u16string_view name) = 0;
    // Loads a template from XML text. Nonzero on success, 0 on failure.
    virtual int loadDataTemplate(const char* xml, std::size_t length) = 0;
    // Removes every remaining container; the database stays registered.
    virtual void closeDatabase(int flags) = 0;

    virtual uint32_t id() const = 0;
    // Names of the containers that exist now, tables and field sets.
    virtual std::vector<NameId> tables() const = 0;
    virtual std::vector<NameId> fieldSets() const = 0;
    // Column names of a container as the template declares them, in order.
    virtual std::vector<NameId> columns(NameId container) const = 0;

    // Every notice of every container of this database, including the
    // creation and removal of containers.
    virtual SubscriptionId subscribe(ChangeCallback callback) = 0;
    virtual void unsubscribe(SubscriptionId id) = 0;

protected:
    ~IDatabase() = default;
};

}  // namespace Data
