/*
 * Keeps the definitions loaded from templates and the tables and field sets made from them, and
 * tells subscribers when a container comes or goes. Loading a template only fills the definitions;
 * a container is made from one on request and found by name afterwards. One mutex guards the three
 * maps. Creating and removing change the maps under it, then detach and notify after it is
 * released.
 */
#include "Database.h"

#include <string>
#include <utility>

#include "TemplateParser.h"
#include "fmbase/data/Resource.h"

namespace fmbase {

namespace {

template <class Map>
std::vector<NameId> keysOf(const Map& map) {
    std::vector<NameId> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

}  // namespace

// The subscriber list is shared with the containers, so one that outlives the database does not
// point at a list that is gone.
Database::Database(uint32_t id) : m_id(id), m_subscribers(std::make_shared<Subscribers>(id)) {}

Database::~Database() {
    // Containers still held elsewhere lose their data with the database.
    for (auto& entry : m_tables) entry.second->detach();
    for (auto& entry : m_fieldSets) entry.second->detach();
}

// Only looks up: a table that has not been created gives null, whereas openFieldSet makes its
// field set on first use.
comptr<Data::ITable> Database::openTable(NameId name) {
    Guard<Mutex> lock(m_mutex);
    auto it = m_tables.find(name);
    if (it == m_tables.end()) return nullptr;
    return comptr<Data::ITable>(it->second);
}

comptr<Data::ITable> Database::createTable(NameId name) {
    comptr<Table> table;
    {
        Guard<Mutex> lock(m_mutex);
        auto existing = m_tables.find(name);
        // An existing table is returned before the definitions are looked at, and without a
        // notice, so repeated calls give the same table.
        if (existing != m_tables.end()) return comptr<Data::ITable>(existing->second);
        auto def = m_definitions.find(name);
        if (def == m_definitions.end() || def->second->kind() != ContainerDef::Kind::Table) return nullptr;
        table = comptr<Table>(new Table(def->second, m_subscribers));
        m_tables.emplace(name, table);
    }
    // Sent once the lock is gone: m_mutex does not nest, so a subscriber that called back into the
    // database would otherwise deadlock.
    notifyContainer(Data::ChangeNotice::Kind::ContainerCreated, name);
    return comptr<Data::ITable>(table);
}

comptr<Data::IFieldSet> Database::openFieldSet(NameId name) {
    comptr<FieldSet> set;
    {
        Guard<Mutex> lock(m_mutex);
        auto existing = m_fieldSets.find(name);
        if (existing != m_fieldSets.end()) return comptr<Data::IFieldSet>(existing->second);
        auto def = m_definitions.find(name);
        // A name without a definition, or one declared as a table, gives null and leaves the map
        // as it was.
        if (def == m_definitions.end() || def->second->kind() != ContainerDef::Kind::FieldSet) return nullptr;
        set = comptr<FieldSet>(new FieldSet(def->second, m_subscribers));
        m_fieldSets.emplace(name, set);
    }
    notifyContainer(Data::ChangeNotice::Kind::ContainerCreated, name);
    return comptr<Data::IFieldSet>(set);
}

void Database::removeTable(NameId name) {
    comptr<Table> table;
    {
        Guard<Mutex> lock(m_mutex);
        auto it = m_tables.find(name);
        if (it == m_tables.end()) return;
        // The reference moves to the local one, which keeps the table alive for detach() after its
        // map entry is erased.
        table = std::move(it->second);
        m_tables.erase(it);
    }
    table->detach();
    notifyContainer(Data::ChangeNotice::Kind::ContainerRemoved, name);
}

void Database::removeFieldSet(NameId name) {
    comptr<FieldSet> set;
    {
        Guard<Mutex> lock(m_mutex);
        auto it = m_fieldSets.find(name);
        if (it == m_fieldSets.end()) return;
        set = std::move(it->second);
        m_fieldSets.erase(it);
    }
    set->detach();
    // Sent from the database itself, because a detached field set no longer reports to the
    // database's subscribers.
    notifyContainer(Data::ChangeNotice::Kind::ContainerRemoved, name);
}

int Database::loadDataTemplateFromRes(std::u16string_view name) {
    std::string bytes;
    // A resource that is not found gives 0, the same result as a template that fails to parse.
    if (!Data::findResource(u"DATATEMPLATE", name, bytes)) return 0;
    return loadDataTemplate(bytes.data(), bytes.size());
}

int Database::loadDataTemplate(const char* xml, std::size_t length) {
    // Parsed before the lock is taken, so other threads are not held up, and a failed parse leaves
    // the loaded definitions untouched.
    auto defs = TemplateParser::parse(xml, length);
    if (!defs) return 0;
    Guard<Mutex> lock(m_mutex);
    // A container that exists keeps the definition it was made from; the
    // new one applies to containers made from now on.
    for (auto& def : *defs) m_definitions[def->name()] = std::move(def);
    return 1;
}

void Database::closeDatabase(int /*flags*/) { removeAll(); }

// The definitions stay, so containers can be made again after a close.
void Database::removeAll() {
    std::map<NameId, comptr<Table>> tables;
    std::map<NameId, comptr<FieldSet>> sets;
    {
        Guard<Mutex> lock(m_mutex);
        // Swapping empties both maps in one step under the lock. The loops then work on local
        // maps, so a subscriber may open or create containers meanwhile without disturbing the
        // iteration.
        tables.swap(m_tables);
        sets.swap(m_fieldSets);
    }
    for (auto& [name, table] : tables) {
        table->detach();
        notifyContainer(Data::ChangeNotice::Kind::ContainerRemoved, name);
    }
    for (auto& [name, set] : sets) {
        set->detach();
        notifyContainer(Data::ChangeNotice::Kind::ContainerRemoved, name);
    }
}

std::vector<NameId> Database::tables() const {
    Guard<Mutex> lock(m_mutex);
    return keysOf(m_tables);
}

std::vector<NameId> Database::fieldSets() const {
    Guard<Mutex> lock(m_mutex);
    return keysOf(m_fieldSets);
}

std::vector<NameId> Database::columns(NameId container) const {
    Guard<Mutex> lock(m_mutex);
    // An existing container answers with the definition it was made from.
    if (auto it = m_tables.find(container); it != m_tables.end()) return it->second->definition()->columnNames();
    if (auto it = m_fieldSets.find(container); it != m_fieldSets.end()) {
        return it->second->definition()->columnNames();
    }
    // A name that is declared but has no container yet answers from the loaded template; an
    // unknown name gives an empty list.
    if (auto it = m_definitions.find(container); it != m_definitions.end()) return it->second->columnNames();
    return {};
}

Data::SubscriptionId Database::subscribe(Data::ChangeCallback callback) {
    // m_mutex is not needed here, since the pointer to the list is const and set in the
    // constructor.
    return m_subscribers->subscribe(std::move(callback));
}

void Database::unsubscribe(Data::SubscriptionId id) { m_subscribers->unsubscribe(id); }

void Database::notifyContainer(Data::ChangeNotice::Kind kind, NameId name) const noexcept {
    Data::ChangeNotice notice;
    notice.kind = kind;
    notice.container = name;
    m_subscribers->notify(notice);
}

}  // namespace fmbase
