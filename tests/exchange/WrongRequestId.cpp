// Does not compile: a request row whose record is registered under another
// id than the row's. The test expects the compiler's refusal.

#include "logininfo/LInfoRecords.h"
#include "lists/LInfoSlistMgr.h"

#define ROWS_WITH_A_WRONG_ONE(X) X(kRemoveFavor, LInfoReqAddFavor, LInfoSlistMgr, onReqAddFavor)
ROWS_WITH_A_WRONG_ONE(LINFO_CHECK_REQUEST)
