#pragma once
// The judgement of the query windows' requests to the query store.
#include "core/ReplyJudgement.h"

class TDCRequest;

// Every section sent must come back done; the server answers a "query"
// request in a section named after it and (or, from some servers, only) a
// "job" section, which must be done too.
TReplyJudgement JudgeQueryReply(const TDCRequest &r);

// Says a query request that was not done ("Failed to send query to the main
// system. Contact support" with the reason when nothing came back, else
// "Failed to send query [reason]"); true when it was done.
bool ReportQueryJudgement(const TReplyJudgement &j);

// The judgement of a query history read (command "history"): refused only
// by a refusal (a section sent coming back with another STATUS than
// "SUCCESS" or command "ERROR", no reply, a busy link) or by a reply root
// whose `status` is another word than "success" (the store's "failed"); a
// reply without sections is an empty history.
TReplyJudgement JudgeQueryHistory(const TDCRequest &r);

// Why the last driver device text (DCSendMessage on FQivP) failed, read
// from the link's reply.
QString DeviceTextFailure();
