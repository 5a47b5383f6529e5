#pragma once
// The one way the query windows judge the reply of a query request (a
// delete, a reply, a forward, a new query): the `job` section's STATUS.
#include <QString>

class TDCRequest;

// The one judgement (core/ReplyJudgement.h), the server answering each query
// section sent in a `job` section: shows "Failed to send query to the main
// system. Contact support" with the reason when nothing was delivered or
// answered (a busy link, no reply), "Failed to send query [reason]" when a
// section is missing, has no STATUS or another word than "SUCCESS"; false
// then. `section` names another section to judge (a forward reads `query`).
bool ReportQueryReply(const TDCRequest &r, bool sent, const char *section = "job");
// True when every section came back as a `job` section saying "SUCCESS".
bool QueryReplySucceeded(const TDCRequest &r);
