#pragma once

#include <cstdint>

#include "frame/LInfoDispatchTable.h"

class LInfoContext;
struct LInfoRequest;

// Routes user-interface request records by their id to one operation each.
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

private:
    template <class Record, void (*Fn)(LInfoContext&, const Record&)>
    void on();

    LInfoContext* m_pContext;
    LInfoDispatchTable<LInfoReqHandler, const LInfoRequest*> m_handlers;
};
