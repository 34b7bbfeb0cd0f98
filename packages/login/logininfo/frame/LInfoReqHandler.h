#pragma once

#include <cstdint>

#include "frame/LInfoDispatchTable.h"
#include "logininfo/LInfoRecords.h"

class LInfoContext;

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

    // Registers Record::kId: the record is handed to the manager operation
    // Op, on the manager that the function Manager finds in the context.
    template <class Record, auto Op, auto Manager>
    void on() {
        static_assert(linfo::kTakesRecord<Record, Op>, "the operation of a request row takes the row's record");
        m_handlers.add(Record::kId, [](LInfoReqHandler& self, const LInfoRequest* record) {
            (Manager(*self.m_pContext)->*Op)(*static_cast<const Record*>(record));
        });
    }
    // Once every route is added.
    void balance() { m_handlers.balance(); }

private:
    LInfoContext* m_pContext;
    LInfoDispatchTable<LInfoReqHandler, const LInfoRequest*> m_handlers;
};
