// Does not compile: a request row whose operation takes another record.
// The test expects the compiler's refusal.

#include "logininfo/LInfoRecords.h"
#include "lists/LInfoSlistMgr.h"

#define ROWS_WITH_A_WRONG_ONE(X) X(kAddFavor, LInfoReqAddFavor, LInfoSlistMgr, onReqRemoveFavor)
ROWS_WITH_A_WRONG_ONE(LINFO_CHECK_REQUEST)
