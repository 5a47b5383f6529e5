/*
 * Undoes the latest step of a job's check workflow: AllAllocatedDeallocate picks the step from the
 * check settings and the job's state, and hands a costed job to ClearJobCosted, which builds and
 * sends its own request.
 */
#include "frames/allallocated/AllAllocatedActions.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "frames/joblist/ActionRefusals.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"

bool ClearJobCosted(const TListJob &job)
{
    TDCRequest r("job", QStringLiteral("mask"));
    r.Add("mask", "clear").Add("mode", "jobcosted").Add("driver", job.drno).Book(job).BdayNumber(job);
    // Cleared unless refused (its answer's STATUS is not read); a refusal,
    // no reply or a busy link is said, naming the job, with its reason.
    QString why;
    if (r.SendJudged(&why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly))
        return true;
    ShowErrorMessage(RefusalText(QStringLiteral("The costed mark of job %1 was not cleared.").arg(job.book), why));
    return false;
}

bool AllAllocatedDeallocate(int book, int bday)
{
    // Looked up by number and day, so a job that has left the list meanwhile ends here with false
    // and no message.
    TListJob *job = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    if (!job)
        return false;
    const bool finished = job->mobstat == QLatin1Char('F');
    QString why;
    // With both checks on, a finished job is reopened whether costed or not, so isCosted is not
    // tested. The next two cases need double checks alone; single checks alone fall through to the
    // de-allocation, even for a finished job.
    if (PrefSingleCheckJobs && PrefDoubleCheckJobs && finished)
        return SayIfRefused(DCSetStatus(job, QStringLiteral("O"), &why), book, QStringLiteral("reopened"), why);
    if (PrefDoubleCheckJobs && !PrefSingleCheckJobs && finished && !job->isCosted)
        return SayIfRefused(DCSetStatus(job, QStringLiteral("O"), &why), book, QStringLiteral("reopened"), why);
    if (PrefDoubleCheckJobs && !PrefSingleCheckJobs && finished && job->isCosted)
        return ClearJobCosted(*job);
    return SayIfRefused(DCDeallocate(job, &why), book, QStringLiteral("de-allocated"), why);
}
