#pragma once
// The judgement of the query windows' requests to the query store.
#include "core/ReplyJudgement.h"
#include "frames/queries/QueryRequests.h"

class TDCRequest;

// The query windows' requests to the store are judged and said by
// JudgeQueryRequest and ReportQueryJudgement (frames/queries/QueryRequests.h).

// The judgement of a query history read (command "history"): refused only
// by a refusal (a section sent coming back with another STATUS than
// "SUCCESS", command "ERROR" or another request's command or job number, no
// reply, a reply too large, a busy link) or by a reply root
// whose `status` is another word than "success" (the store's "failed"); a
// reply without sections is an empty history.
TReplyJudgement JudgeQueryHistory(const TDCRequest &r);
