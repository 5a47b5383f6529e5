// Completion, futile, uncompletion, cancellation and the service-area move:
// one "job" request each, judged by the one judgement.
#include "commands/CommandServices.h"
#include "commands/CommandSupport.h"
#include "commands/DespatchCommands.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "model/TNote.h"

// Asks what completion needs first, then sends "complete". `why` is filled only through
// SendJudged, so the early exits (no job, no completion time) return false and leave it untouched.
bool DCComplete(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDateTime completed = 0;
    // The time is asked only for the customer named in CompleteCust, ignoring case; an empty
    // setting turns the question off, even for a job whose client is empty too.
    const bool askTime = !CompleteCust.isEmpty()
                         && CompleteCust.compare(QString(job->client), Qt::CaseInsensitive) == 0;
    if (askTime && !CommandServices.GetCompleteTime(*job, completed))
        return false;
    // This runs before the request and its outcome is not looked at, so a completion refused
    // afterwards does not undo it.
    if (QString(job->bflags).contains(QLatin1Char('Q')))
        DCExtraChargesQuery(job.get());
    // A base time of 0 would stamp pick-up and drop with the zero date.
    const TDateTime base = PrefOverrideBasedOnAllocate ? job->time_a : job->time;
    const bool useTimes = PrefOverridePickupAndDropTimes && base > 0;
    TDCRequest r("job", QStringLiteral("complete"));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Optr();
    if (askTime)
        r.Time("time", completed);
    if (useTimes)
        r.Add("usetimes", "true").Time("basetime", base);
    return r.SendJudged(why);
}

bool DCFutile(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("futile"));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Optr();
    return r.SendJudged(why);
}

bool DCUncomplete(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("uncomplete"));
    // The day comes from time_b and bday here, where the other row requests beside it use
    // BdayText.
    r.Book(*job).BdayBooked(job->time_b, job->bday).Add("driver", job->drno).Optr();
    return r.SendJudged(why);
}

// `declined` tells a user's No apart from other failures: it is reset first and set only when the
// confirmation is turned down.
bool DCCancelJob(int book, TDateTime jobDate, int drno, int area, const QString &reason, bool docket,
                 bool *declined, QString *why)
{
    if (declined)
        *declined = false;
    if (book <= 0)
        return false;
    if (PrefConfirmJobCancel
        && !AskOkCancel(QStringLiteral("Are you sure you want to cancel job \"") + QString::number(book)
                        + QStringLiteral("\" ?"))) {
        if (declined)
            *declined = true;
        return false;
    }
    // "Customer no show" (16 characters) travels in the request as it is; from 17 on, the full
    // reason goes into a note and the request only points to it. The note is stored first, so a
    // failed note stops the cancellation, while a cancellation refused afterwards leaves the note
    // in place.
    const bool longReason = reason.length() >= 17;
    if (longReason) {
        TNote note;
        note.code = QStringLiteral("CAN");
        note.optr = OperatorName.left(20);
        note.created = Now();
        note.note = QStringLiteral("JOB CANCELLED\rReason: ") + reason;
        // A link waiting for another request refuses the note at once.
        if (!FQivP || !FQivP->AddQivPNote(book, DayNumber(jobDate), &note)) {
            Refuse(RefusalText(QStringLiteral("Failed to write note"), NoteRefusalOf(FQivP)));
            return false;
        }
    }
    TDCRequest r("job", QStringLiteral("cancel"));
    r.AddIf(drno >= 1, "driver", drno)
        .Add("book", book)
        .Add("bday", DateToAttr(jobDate))
        .Add("reason", longReason ? QStringLiteral("See Notes For Reason") : reason)
        .Optr()
        .AddIf(docket, "docket", "1")
        .Add("area", area);
    return r.SendJudged(why);
}

bool DCSwitchArea(TListJob *row, int newArea, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("switcharea"));
    // Area is filled from the job and newArea goes into movearea, so the request carries both.
    r.Book(*job).BdayText(*job).Optr().Area(*job).Add("movearea", newArea);
    return r.SendJudged(why);
}
