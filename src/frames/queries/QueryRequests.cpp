#include "frames/queries/QueryRequests.h"

#include "commands/DespatchRequest.h"
#include "platform/MessageDialog.h"

TReplyJudgement JudgeQueryRequest(const TDCRequest &r, const char *answer, TReplyContract contract)
{
    // Nothing delivered or answered: the request as a whole failed.
    if (!r.Answered() || r.LinkWasBusy())
        return r.Judge(TReplyContract::RefusalOnly);
    const TSentSections sent = RequestSent(r.request());
    const bool answerIsJob = qstricmp(answer, "job") == 0;
    // The request's own sections, then the `job` sections answering them,
    // each carrying what was sent: only the answer read is read by its
    // contract, the other refuses only by a refusal signal.
    if (TReplyJudgement own =
            JudgeReply(sent, r.reply(), true, false, answerIsJob ? TReplyContract::RefusalOnly : contract);
        !own)
        return own;
    return JudgeReply(AnsweredAs(sent, QStringLiteral("job")), r.reply(), true, false,
                      answerIsJob ? contract : TReplyContract::RefusalOnly);
}

bool ReportQueryJudgement(const TReplyJudgement &j)
{
    if (j)
        return true;
    if (j.index < 0)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send query to the main system. Contact support"), j.reason));
    else
        ShowErrorMessage(QStringLiteral("Failed to send query [") + j.reason + QStringLiteral("]"));
    return false;
}

bool ReportQueryReply(const TDCRequest &r, TReplyContract contract)
{
    return ReportQueryJudgement(JudgeQueryRequest(r, "job", contract));
}

bool QueryReplySucceeded(const TDCRequest &r)
{
    return bool(JudgeQueryRequest(r));
}
