#include "DatabaseRegistry.h"

#include <utility>

#include "fmbase/data/Database.h"

namespace fmbase {

DatabaseRegistry& DatabaseRegistry::instance() {
    // Never destroyed, so that a call during exit still finds it; the
    // databases themselves are dropped at exit by dropAll().
    static DatabaseRegistry* registry = [] {
        auto* r = new DatabaseRegistry;
        static ExitDrop atExit{r};
        return r;
    }();
    return *registry;
}

DatabaseRegistry::ExitDrop::~ExitDrop() { registry->dropAll(); }

void DatabaseRegistry::dropAll() {
    std::map<uint32_t, comptr<Database>> databases;
    {
        Guard<Mutex> lock(m_mutex);
        databases.swap(m_databases);
    }
    for (auto& entry : databases) entry.second->closeDatabase(0);
    // Released here: what they held is wiped as it is freed.
}

comptr<Data::IDatabase> DatabaseRegistry::query(uint32_t id) {
    Guard<Mutex> lock(m_mutex);
    auto it = m_databases.find(id);
    if (it == m_databases.end()) return nullptr;
    return comptr<Data::IDatabase>(it->second);
}

comptr<Data::IDatabase> DatabaseRegistry::create(uint32_t id) {
    Guard<Mutex> lock(m_mutex);
    if (m_databases.count(id) != 0) return nullptr;
    comptr<Database> db(new Database(id));
    m_databases.emplace(id, db);
    return comptr<Data::IDatabase>(db);
}

void DatabaseRegistry::drop(uint32_t id) {
    comptr<Database> db;
    {
        Guard<Mutex> lock(m_mutex);
        auto it = m_databases.find(id);
        if (it == m_databases.end()) return;
        db = std::move(it->second);
        m_databases.erase(it);
    }
    // Readers that still hold the database see its containers gone.
    db->closeDatabase(0);
}

}  // namespace fmbase

namespace Data {

comptr<IDatabase> queryDatabase(uint32_t id) { return fmbase::DatabaseRegistry::instance().query(id); }

comptr<IDatabase> createDatabase(uint32_t id) { return fmbase::DatabaseRegistry::instance().create(id); }

void dropDatabase(uint32_t id) { fmbase::DatabaseRegistry::instance().drop(id); }

}  // namespace Data
