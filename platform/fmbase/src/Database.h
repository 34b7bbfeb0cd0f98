#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "Lock.h"
#include "ContainerDef.h"
#include "FieldSet.h"
#include "RefCounted.h"
#include "Subscribers.h"
#include "Table.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IDatabase.h"

namespace fmbase {

// An in-memory account database: the container definitions of the loaded
// templates and the tables and field sets made from them. Nothing of it is
// ever written to a file.
class Database final : public RefCounted<Database, Data::IDatabase> {
public:
    explicit Database(uint32_t id);

    comptr<Data::ITable> openTable(NameId name) override;
    comptr<Data::ITable> createTable(NameId name) override;
    comptr<Data::IFieldSet> openFieldSet(NameId name) override;
    void removeTable(NameId name) override;
    void removeFieldSet(NameId name) override;
    int loadDataTemplateFromRes(std::u16string_view name) override;
    int loadDataTemplate(const char* xml, std::size_t length) override;
    void closeDatabase(int flags) override;

    uint32_t id() const override { return m_id; }
    std::vector<NameId> tables() const override;
    std::vector<NameId> fieldSets() const override;
    std::vector<NameId> columns(NameId container) const override;

    Data::SubscriptionId subscribe(Data::ChangeCallback callback) override;
    void unsubscribe(Data::SubscriptionId id) override;

private:
    friend class RefCounted<Database, Data::IDatabase>;
    ~Database();

    // Takes every container out of the database and tells the subscribers.
    void removeAll();
    void notifyContainer(Data::ChangeNotice::Kind kind, NameId name) const noexcept;

    const uint32_t m_id;
    // Shared with the containers, which tell it about their changes.
    const std::shared_ptr<Subscribers> m_subscribers;

    // Never held while calling into a container.
    mutable Mutex m_mutex;
    std::map<NameId, std::shared_ptr<const ContainerDef>> m_definitions FM_GUARDED_BY(m_mutex);
    std::map<NameId, comptr<Table>> m_tables FM_GUARDED_BY(m_mutex);
    std::map<NameId, comptr<FieldSet>> m_fieldSets FM_GUARDED_BY(m_mutex);
};

}  // namespace fmbase
