// The resources that loaded modules make known, found by type and name.

#include "fmbase/data/Resource.h"

#include <string>
#include <vector>

#include "Lock.h"

using fmbase::Guard;
using fmbase::Mutex;

namespace {

// Keeps registrations in the order they were made, duplicates included, and searches them from the
// newest back. An entry copies the type and name but only points at the data, so those bytes must
// stay in place until the entry is removed.
class ResourceRegistry {
public:
    void add(std::u16string_view type, std::u16string_view name, const void* data, std::size_t size) {
        Guard<Mutex> lock(m_mutex);
        m_entries.push_back(Entry{std::u16string(type), std::u16string(name), data, size});
    }

    // The data pointer is part of the match, so a module takes out its own registration and not
    // another's under the same name. If A and then B register one name, find gives B's bytes, and
    // A's again once B is removed.
    void remove(std::u16string_view type, std::u16string_view name, const void* data) {
        Guard<Mutex> lock(m_mutex);
        for (auto it = m_entries.end(); it != m_entries.begin();) {
            --it;
            if (it->data == data && it->type == type && it->name == name) {
                m_entries.erase(it);
                return;
            }
        }
    }

    // Copies the bytes while the lock is held, so a remove on another thread waits until the copy
    // is done. When nothing matches, out keeps its old content.
    bool find(std::u16string_view type, std::u16string_view name, std::string& out) const {
        Guard<Mutex> lock(m_mutex);
        // The registration made last wins.
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->type == type && it->name == name) {
                // An empty resource may have a null pointer; it still counts as found.
                if (it->size == 0) {
                    out.clear();
                } else {
                    out.assign(static_cast<const char*>(it->data), it->size);
                }
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        std::u16string type;
        std::u16string name;
        const void* data;
        std::size_t size;
    };

    mutable Mutex m_mutex;
    std::vector<Entry> m_entries FM_GUARDED_BY(m_mutex);
};

ResourceRegistry& registry() {
    // Never destroyed: modules unregister from their own static destructors.
    static ResourceRegistry* r = new ResourceRegistry;
    return *r;
}

}  // namespace

namespace Data {

void registerResource(std::u16string_view type, std::u16string_view name, const void* data, std::size_t size) {
    // Null is accepted only with size 0, as find would otherwise read through it.
    if (data == nullptr && size != 0) return;
    registry().add(type, name, data, size);
}

void unregisterResource(std::u16string_view type, std::u16string_view name, const void* data) {
    registry().remove(type, name, data);
}

bool findResource(std::u16string_view type, std::u16string_view name, std::string& out) {
    return registry().find(type, name, out);
}

}  // namespace Data
