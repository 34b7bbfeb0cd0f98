// The process-wide registry of container and column names.

#include "fmbase/NameId.h"

#include <limits>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Numbers distinct names from 1 in the order they are first inserted, and never drops one: the map
// answers name to id, the vector id to name. Both change only under the exclusive lock, so lookups
// can share it.
class NameRegistry {
public:
    NameId insert(std::u16string_view name) {
        {
            std::shared_lock<std::shared_mutex> lock(m_mutex);
            if (auto it = m_ids.find(std::u16string(name)); it != m_ids.end()) return it->second;
        }
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        // Searched again, since another thread may have inserted the name between the two locks.
        auto [it, inserted] = m_ids.try_emplace(std::u16string(name), NameId{0});
        if (!inserted) return it->second;
        // The next id would not fit NameId. The new map entry goes first, or a later insert of
        // this name would find it and return 0.
        if (m_names.size() >= std::numeric_limits<NameId>::max()) {
            m_ids.erase(it);
            throw std::length_error("insert_name_id: all 65535 name ids are taken");
        }
        m_names.push_back(it->first);
        it->second = static_cast<NameId>(m_names.size());
        return it->second;
    }

    std::u16string nameOf(NameId id) const {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        // The first name has id 1 and index 0; id 0 would index before the start.
        if (id == 0 || id > m_names.size()) return {};
        return m_names[id - 1u];
    }

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::u16string, NameId> m_ids;
    // The name of id i at index i - 1.
    std::vector<std::u16string> m_names;
};

NameRegistry& registry() {
    // Never destroyed: names are looked up until the very end of the process.
    static NameRegistry* r = new NameRegistry;
    return *r;
}

}  // namespace

NameId insert_name_id(std::u16string_view name) { return registry().insert(name); }

std::u16string name_of_id(NameId id) { return registry().nameOf(id); }
