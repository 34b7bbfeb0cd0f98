#pragma once

#include <cstdint>
#include <map>

// An ordered map from a number (request id, URI, host event id) to a plain
// handler function, with the count and ascending listing that the module
// reports to the host. Both dispatchers and the host-event observer use it.
template <class Owner, class Arg>
class LInfoDispatchTable {
public:
    using Handler = void (*)(Owner& owner, Arg arg);

    void add(uint32_t key, Handler handler) { m_handlers[key] = handler; }
    Handler find(uint32_t key) const {
        auto it = m_handlers.find(key);
        return it == m_handlers.end() ? nullptr : it->second;
    }
    uint32_t count() const { return static_cast<uint32_t>(m_handlers.size()); }
    // Writes every key, ascending.
    void list(uint32_t* out) const {
        for (const auto& entry : m_handlers) *out++ = entry.first;
    }

private:
    std::map<uint32_t, Handler> m_handlers;
};
