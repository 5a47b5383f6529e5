#include "frames/queries/QueryRequests.h"

#include "commands/DespatchRequest.h"
#include "core/ReplyJudgement.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

namespace {

// The one judgement: a server answering in the request's own sections is
// judged by every one of them; one answering in sections of the name given
// (a "job" section for each "query" sent), by each of those, the n-th
// answering the n-th sent.
TReplyJudgement JudgeQueryReply(const TDCRequest &r, const char *section)
{
    const QStringList sent = RequestSections(r.request());
    if (!r.Answered() || sent.isEmpty() || !r.Sections(sent.first().toLatin1().constData()).empty())
        return r.Judge();
    return JudgeReply(QStringList(sent.size(), QString::fromLatin1(section)), r.reply(), true);
}

} // namespace

bool QueryReplySucceeded(const TDCRequest &r)
{
    return bool(JudgeQueryReply(r, "job"));
}

bool ReportQueryReply(const TDCRequest &r, bool, const char *section)
{
    const TReplyJudgement j = JudgeQueryReply(r, section);
    if (j)
        return true;
    if (!r.Answered())
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send query to the main system. Contact support"), j.reason));
    else
        ShowErrorMessage(QStringLiteral("Failed to send query [") + j.reason + QStringLiteral("]"));
    return false;
}
