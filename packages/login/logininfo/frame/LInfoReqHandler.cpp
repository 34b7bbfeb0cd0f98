#include "frame/LInfoReqHandler.h"

#include "LInfoContext.h"
#include "LInfoLog.h"
#include "logininfo/LInfoRequests.h"
#include "store/LInfoDCHelper.h"

namespace {

void setImid(LInfoContext& c, const LInfoReqSetImid& r) { c.store()->setImid(r.imid); }

}  // namespace

// Registers the handler of one record type under the record's id; the
// handler reads the record's fields and calls its target with them.
template <class Record, void (*Fn)(LInfoContext&, const Record&)>
void LInfoReqHandler::on() {
    m_handlers.add(Record::kId, [](LInfoReqHandler& self, const LInfoRequest* record) {
        Fn(*self.m_context, *static_cast<const Record*>(record));
    });
}

LInfoReqHandler::LInfoReqHandler(LInfoContext* context) : m_context(context) {
    on<LInfoReqSetImid, &setImid>();
}

LInfoReqHandler::~LInfoReqHandler() { linfo::log("LInfoReqHandler::~LInfoReqHandler"); }

void LInfoReqHandler::dispatch(const LInfoRequest* record) {
    if (!record) return;
    if (auto handler = m_handlers.find(record->id)) handler(*this, record);
}
