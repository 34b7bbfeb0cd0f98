// Does not compile: an event row that says its record has no pointer field
// where the record points into the answer. The test expects the compiler's
// refusal.

#include "logininfo/LInfoRecords.h"

#define ROWS_WITH_A_WRONG_ONE(X) X(kPushVersionInfo, LInfoEvtPushVersionInfo, kNone)
ROWS_WITH_A_WRONG_ONE(LINFO_CHECK_EVENT)
