#pragma once
// Why the last request on a link was not done, read from the reply the link
// holds, for a command that answers only true or false: the one judgement
// (core/ReplyJudgement.h) of the section named by the request's contract,
// its reason (the server's own where it gave one). Empty when that section
// came back done (the command refused for a reason of its own).
#include "core/ReplyJudgement.h"

#include <QString>

class TFQivP;

QString LinkReplyReason(TFQivP *link, const char *section, TReplyContract contract = TReplyContract::Status);
