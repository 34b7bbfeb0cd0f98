#pragma once

#include <cstdint>

#include "frame/LInfoDispatchTable.h"
#include "protocomm/ILoginHostObserver.h"

class LInfoContext;

// Hands host events to their handlers by the event's id, within a call
// scope; the module's wiring adds the handlers (90001, the login state, and
// 14004, the login facts). Every other event is ignored.
class LInfoHostObserver : public ILoginHostObserver {
public:
    // Registers with the host.
    explicit LInfoHostObserver(LInfoContext* context);
    // Unregisters from the host.
    virtual ~LInfoHostObserver();
    LInfoHostObserver(const LInfoHostObserver&) = delete;
    LInfoHostObserver& operator=(const LInfoHostObserver&) = delete;

    void onHostEvent(const void* record) override;

    LInfoContext* context() const { return m_pContext; }

    using Handler = LInfoDispatchTable<LInfoHostObserver, const void*>::Handler;
    // Registers the handler of the event `id`; it gets the event's record.
    void on(uint32_t id, Handler handler) { m_handlers.add(id, handler); }
    // Once every handler is added.
    void balance() { m_handlers.balance(); }

private:
    LInfoContext* m_pContext;
    LInfoDispatchTable<LInfoHostObserver, const void*> m_handlers;
};
