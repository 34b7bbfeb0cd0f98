// Does not compile: a request sent under a URI whose exchange carries
// another message. The test expects the compiler's refusal.

#include "frame/LInfoSender.h"

void sendTheWrongMessage(LInfoSender& sender) {
    PRemoveSess wrong;
    sender.send<linfo::uri::kAddSess>(wrong);
}
