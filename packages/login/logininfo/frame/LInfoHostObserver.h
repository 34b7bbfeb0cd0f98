#pragma once

#include "frame/LInfoDispatchTable.h"
#include "protocomm/ILoginHostObserver.h"

class LInfoContext;

// Reacts to host events: 90001 (login state) creates or drops the account's
// store and starts the first synchronisations; 14004 (login facts) writes the
// session facts into the user-info record. Every other event is ignored.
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

private:
    static void onLoginState(LInfoHostObserver& self, const void* record);
    static void onLoginFacts(LInfoHostObserver& self, const void* record);

    LInfoContext* m_pContext;
    LInfoDispatchTable<LInfoHostObserver, const void*> m_handlers;
};
