// Compiles: the same checks with rows that agree, so that the two files
// beside it fail for their wrong row alone.

#include "protocol/LInfoExchanges.h"
#include "frame/LInfoSender.h"
#include "lists/LInfoSlistMgr.h"

#define RIGHT_ROWS(X) X(kAddSess, PAddSess, LInfoSlistMgr, onAddSessRes)
RIGHT_ROWS(LINFO_CHECK_ANSWER)

void sendTheRightMessage(LInfoSender& sender) {
    PAddSess right;
    sender.send<linfo::uri::kAddSess>(right);
}
