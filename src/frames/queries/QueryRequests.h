#pragma once
// The one way the query windows judge the reply of a query request (a
// delete, a reply, a forward, a new query): the `job` section's STATUS.
#include <QString>

class TDCRequest;

// Shows "Failed to send query to the main system. Contact support" when the
// request was not delivered or answered, "Failed to send query [ERROR]" when
// the `job` section's STATUS is not "SUCCESS" (any case); false then. A reply
// without a `job` section shows nothing and counts as delivered (true).
// `section` names another section to judge (a forward reads `query`).
bool ReportQueryReply(const TDCRequest &r, bool sent, const char *section = "job");
// True when the reply's `job` section says "SUCCESS".
bool QueryReplySucceeded(const TDCRequest &r);
