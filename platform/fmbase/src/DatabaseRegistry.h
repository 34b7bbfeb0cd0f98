#pragma once

#include <cstdint>
#include <map>

#include "Lock.h"
#include "Database.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IDatabase.h"

namespace fmbase {

// The databases of the process by id.
class DatabaseRegistry {
public:
    static DatabaseRegistry& instance();

    comptr<Data::IDatabase> query(uint32_t id);
    comptr<Data::IDatabase> create(uint32_t id);
    void drop(uint32_t id);

private:
    // Drops every database when the process exits.
    struct ExitDrop {
        DatabaseRegistry* registry;
        ~ExitDrop();
    };

    DatabaseRegistry() = default;
    ~DatabaseRegistry() = default;

    void dropAll();

    Mutex m_mutex;
    std::map<uint32_t, comptr<Database>> m_databases FM_GUARDED_BY(m_mutex);
};

}  // namespace fmbase
