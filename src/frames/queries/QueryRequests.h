#pragma once
// The one way the query windows judge the reply of a request to the query
// store (a delete, a reply, a forward, a handle, a new query).
#include "core/ReplyJudgement.h"

#include <QString>

class TDCRequest;

// The query store answers each `query` section sent in a `job` section (the
// n-th `job` the n-th `query`), and may answer it in a `query` section of
// its own as well. The answer read is the section named `answer` ("job", or
// "query" where a forward reads its new number there), by `contract`: the
// windows read the STATUS of an answer that came back and refuse nothing
// when none came (StatusIfSection); the bulk delete reads no answer
// (RefusalOnly). A refusal signal in either section (a STATUS with another
// word, command "ERROR", another request's command or job number), no reply
// and a busy link refuse the request.
TReplyJudgement JudgeQueryRequest(const TDCRequest &r, const char *answer = "job",
                                  TReplyContract contract = TReplyContract::StatusIfSection);

// Says a query request that was not done: "Failed to send query to the main
// system. Contact support" with the reason when nothing was delivered or
// answered (a busy link, no reply), "Failed to send query [reason]" when the
// server refused it; true when it was done.
bool ReportQueryJudgement(const TReplyJudgement &j);

// JudgeQueryRequest of the `job` answers, said by ReportQueryJudgement.
// `contract`: as JudgeQueryRequest's.
bool ReportQueryReply(const TDCRequest &r, TReplyContract contract = TReplyContract::StatusIfSection);
// True when the request was done (JudgeQueryRequest of the `job` answers).
bool QueryReplySucceeded(const TDCRequest &r);
