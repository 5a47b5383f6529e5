#include "screens/queries/QueryReplyJudgement.h"

#include "commands/DespatchRequest.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

TReplyJudgement JudgeQueryReply(const TDCRequest &r)
{
    TReplyJudgement j = r.Judge();
    if (!j && j.index == 0 && !j.node && !r.Sections("job").empty()) {
        QStringList sent = RequestSections(r.request());
        sent[0] = QStringLiteral("job");
        return JudgeReply(sent, r.reply(), true);
    }
    // The store answers in both: a refused "job" section is a refusal too.
    if (j)
        for (const pugi::xml_node &s : r.Sections("job"))
            if (const TReplyJudgement job = JudgeSection(s); !job)
                return job;
    return j;
}

TReplyJudgement JudgeQueryHistory(const TDCRequest &r)
{
    TReplyJudgement j = JudgeReply(RequestSections(r.request()), r.reply(), r.Answered(), r.LinkWasBusy(),
                                   TReplyContract::RefusalOnly);
    if (!j)
        return j;
    const QString status = GetAttrText(r.reply().document_element(), "status");
    if (!status.isEmpty() && status.compare(QLatin1String("success"), Qt::CaseInsensitive) != 0) {
        j.ok = false;
        const QString why = RefusalReason(r.reply().document_element());
        j.reason = why.isEmpty() ? QStringLiteral("the server answered \"%1\"").arg(status) : why;
    }
    return j;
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

QString DeviceTextFailure()
{
    if (!FQivP)
        return NoReplyReason();
    if (FQivP->busy)
        return LinkBusyReason();
    const TReplyJudgement j = JudgeReply({QStringLiteral("sendmessage")}, FQivP->xml, FQivP->xmlActive);
    return j ? NoReplyReason() : j.reason;
}
