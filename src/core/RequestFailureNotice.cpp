/*
 * Puts a request that could not be made, or that failed, before the user in an error box: LinkBusy
 * is asked beforehand, SayRequestFailed called afterwards.
 */
#include "core/RequestFailureNotice.h"

#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "platform/MessageDialog.h"

bool LinkBusy(TFQivP *link, const QString &failed)
{
    if (link && !link->busy)
        return false;
    ShowErrorMessage(RefusalText(failed, link ? LinkBusyReason() : NoReplyReason()));
    return true;
}

void SayRequestFailed(const TFQivP *link, const QString &failed)
{
    if (EndedByClosing(link))
        return;
    ShowErrorMessage(RefusalText(failed, FailedRequestReason(link)));
}
