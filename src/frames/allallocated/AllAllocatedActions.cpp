#include "frames/allallocated/AllAllocatedActions.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"

bool ClearJobCosted(const TListJob &job)
{
    TDCRequest r("job", QStringLiteral("mask"));
    r.Add("mask", "clear").Add("mode", "jobcosted").Add("driver", job.drno).Book(job).BdayNumber(job);
    if (!r.Send()) {
        ShowMessage(QStringLiteral("Failed"));
        return false;
    }
    const pugi::xml_node s = r.FirstSection();
    const QString status = s ? GetAttrText(s, "STATUS") : QString();
    if (status.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0
        || status.compare(QLatin1String("FAILED"), Qt::CaseInsensitive) == 0) {
        QString text = GetAttrText(s, "message");
        if (text.isEmpty())
            text = GetAttrText(s, "ERROR");
        ShowErrorMessage(text.isEmpty() ? QStringLiteral("Failed") : text);
        return false;
    }
    return true;
}

bool AllAllocatedDeallocate(int book, int bday)
{
    TListJob *job = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    if (!job)
        return false;
    const bool finished = job->mobstat == QLatin1Char('F');
    if (PrefSingleCheckJobs && PrefDoubleCheckJobs && finished)
        return DCSetStatus(job, QStringLiteral("O"));
    if (PrefDoubleCheckJobs && !PrefSingleCheckJobs && finished && !job->isCosted)
        return DCSetStatus(job, QStringLiteral("O"));
    if (PrefDoubleCheckJobs && !PrefSingleCheckJobs && finished && job->isCosted)
        return ClearJobCosted(*job);
    return DCDeallocate(job);
}
