#pragma once

#include <cstdint>

#include "frame/LInfoDispatchTable.h"

class LInfoContext;
struct LInfoRequest;

// Routes user-interface request records by their id to one operation each;
// the routes are added by the module's wiring.
class LInfoReqHandler {
public:
    explicit LInfoReqHandler(LInfoContext* context);
    ~LInfoReqHandler();
    LInfoReqHandler(const LInfoReqHandler&) = delete;
    LInfoReqHandler& operator=(const LInfoReqHandler&) = delete;

    uint32_t count() const { return m_handlers.count(); }
    void list(uint32_t* out) const { m_handlers.list(out); }
    // A null record or an unknown id does nothing at all.
    void dispatch(const LInfoRequest* record);

    LInfoContext* context() const { return m_pContext; }

    // Registers Record::kId: the record is handed to Fn with the context.
    template <class Record, void (*Fn)(LInfoContext&, const Record&)>
    void on() {
        m_handlers.add(Record::kId, [](LInfoReqHandler& self, const LInfoRequest* record) {
            Fn(*self.m_pContext, *static_cast<const Record*>(record));
        });
    }
    // Once every route is added.
    void balance() { m_handlers.balance(); }

private:
    LInfoContext* m_pContext;
    LInfoDispatchTable<LInfoReqHandler, const LInfoRequest*> m_handlers;
};
