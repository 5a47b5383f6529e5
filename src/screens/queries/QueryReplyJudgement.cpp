/*
 * Turns the reply to a history request into a verdict with a reason, taking the link's own refusal
 * first and then the status on the reply's root.
 */
#include "screens/queries/QueryReplyJudgement.h"

#include "commands/DespatchRequest.h"
#include "core/XmlHelpers.h"

TReplyJudgement JudgeQueryHistory(const TDCRequest &r)
{
    // The request's own judgement: a reply the link refused says why.
    TReplyJudgement j = r.Judge(TReplyContract::RefusalOnly);
    if (!j)
        return j;
    const QString status = GetAttrText(r.reply().document_element(), "status");
    // A root without a status passes, and so does "Success" in whatever case.
    if (!status.isEmpty() && status.compare(QLatin1String("success"), Qt::CaseInsensitive) != 0) {
        j.ok = false;
        const QString why = RefusalReason(r.reply().document_element());
        j.reason = why.isEmpty() ? QStringLiteral("the server answered \"%1\"").arg(status) : why;
    }
    return j;
}
