// Compiles: the same checks with rows that agree, so that the two files
// beside it fail for their wrong row alone.

#include "protocol/LInfoExchanges.h"
#include "frame/LInfoSender.h"
#include "lists/LInfoSlistMgr.h"
#include "logininfo/LInfoRecords.h"

#define RIGHT_ROWS(X) X(kAddSess, PAddSess, LInfoSlistMgr, onAddSessRes)
RIGHT_ROWS(LINFO_CHECK_ANSWER)

#define RIGHT_REQUEST_ROWS(X) X(kAddFavor, LInfoReqAddFavor, LInfoSlistMgr, onReqAddFavor)
RIGHT_REQUEST_ROWS(LINFO_CHECK_REQUEST)

#define RIGHT_EVENT_ROWS(X) X(kPushVersionInfo, LInfoEvtPushVersionInfo, kParts)
RIGHT_EVENT_ROWS(LINFO_CHECK_EVENT)

void sendTheRightMessage(LInfoSender& sender) {
    PAddSess right;
    sender.send<linfo::uri::kAddSess>(right);
}
