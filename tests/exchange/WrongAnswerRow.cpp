// Does not compile: an answer row whose message is not the one its
// operation takes. The test expects the compiler's refusal.

#include "protocol/LInfoExchanges.h"
#include "lists/LInfoSlistMgr.h"

#define ROWS_WITH_A_WRONG_ONE(X) X(kAddSess, PRemoveSess, LInfoSlistMgr, onAddSessRes)
ROWS_WITH_A_WRONG_ONE(LINFO_CHECK_ANSWER)
