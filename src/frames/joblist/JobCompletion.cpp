/*
 * Runs the steps that end a job, as completed or as futile, through dialogs and then despatch
 * commands. A completion passes its gates in a fixed order: the day, the proof of delivery, the
 * times, then DCComplete. A cancelled dialog returns before the completing command is sent. The
 * dialogs and commands of one run all take the same copy, and a refused command is reported
 * through SayIfRefused.
 */
#include "frames/joblist/JobCompletion.h"

#include "commands/DespatchCommands.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "frames/joblist/ActionRefusals.h"
#include "frames/joblist/JobListView.h"
#include "model/TListJob.h"
#include "model/TNote.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"

namespace {

bool Flag(const TListJob &job, char c) { return job.bflags.str().contains(QLatin1Char(c)); }

}  // namespace

std::unique_ptr<TListJob> CopyOf(const TListJob &job)
{
    auto c = std::make_unique<TListJob>();
    c->Assign(job);
    return c;
}

bool FutureCompletionRefused(const TListJob &job, bool fromF3)
{
    // Whole days are compared, so a job of today passes at any hour: with today at day 100, a bday
    // of 99 or 100 goes on and 101 is refused.
    if (DayNumber(Today()) >= job.bday)
        return false;
    MessageDialog(MsgKind::Error, fromF3 ? QStringLiteral("Permanent Job for a future date can not be completed")
                                         : QStringLiteral("Job for a future date can not be completed"));
    return true;
}

bool CompletionAsksPOD(const TListJob &j)
{
    // PrefDontAskForPOD silences only the "P" flag; a job that also carries "r" still asks.
    return (Flag(j, 'P') && !PrefDontAskForPOD) || Flag(j, 'r') || PrefRequirePODOnAllJobs;
}

bool CompletionAsksTimes(const TListJob &j)
{
    // A boxstat of "P" or "p" spares a "T" job the prompt, but PrefConfirmPriceAllJobs opens it
    // whatever the flags say.
    return (PrefPromptTimeBasedJobs && Flag(j, 'T')
            && j.boxstat.str().compare(QLatin1String("P"), Qt::CaseInsensitive) != 0)
        || PrefConfirmPriceAllJobs;
}

bool AskCompletionPOD(TListJob *copy)
{
    if (!CompletionAsksPOD(*copy))
        return true;
    TDateTime t = 0;
    QString name;
    const bool ok = Flag(*copy, 'r') ? ScreenServices.GetPodReference(copy, 0, t, name)
                                     : ScreenServices.GetPodDetails(copy, 0, t, name);
    if (!ok)
        return false;
    // A refused proof of delivery is said; the completion goes on as asked.
    QString why;
    // A name of spaces only counts as answered but stores nothing. The trimming is for this test
    // alone; the name is passed on as it was given.
    if (!name.trimmed().isEmpty())
        SayIfRefused(DCSetPOD(copy, 0, t, name, &why), copy->book, QStringLiteral("given its proof of delivery"), why);
    if (PrefAutoQueryOnPOD)
        ScreenServices.RaisePodQuery(copy, 0, t, name);
    return true;
}

bool AskCompletionTimes(TListJob *copy)
{
    if (!CompletionAsksTimes(*copy))
        return true;
    TDateTime from = 0, to = 0;
    return ScreenServices.ShowSetTime(copy, from, to, true);
}

void CompleteJobCopy(TListJob *copy, bool finishFirst)
{
    if (FutureCompletionRefused(*copy, false))
        return;
    if (!AskCompletionPOD(copy))
        return;
    QString why;
    // The return keeps the set-time dialog and DCComplete for a later call, made with a copy whose
    // mobstat is already "F".
    if (finishFirst && copy->mobstat != QLatin1Char('F')) {
        SayIfRefused(DCSetStatus(copy, QStringLiteral("F"), &why), copy->book, QStringLiteral("marked finished"), why);
        return;
    }
    if (AskCompletionTimes(copy))
        SayIfRefused(DCComplete(copy, &why), copy->book, QStringLiteral("completed"), why);
}

// True does not mean completed: a job that is gone, a cancelled set-time dialog and a refused
// DCComplete all answer true as well.
bool CompleteJobOfKey(int book, int bday, const std::function<void()> &started)
{
    TListJob *live = JobOfKey(book, bday);
    if (!live)
        return true;
    if (FutureCompletionRefused(*live, true))
        return false;
    if (started)
        started();
    auto copy = CopyOf(*live);
    if (!AskCompletionPOD(copy.get()))
        return !Flag(*copy, 'r');
    QString why;
    if (AskCompletionTimes(copy.get()))
        SayIfRefused(DCComplete(copy.get(), &why), copy->book, QStringLiteral("completed"), why);
    return true;
}

void MarkJobFutile(const TListJob &job, QPoint at)
{
    auto copy = CopyOf(job);
    int futile = 0;
    QString reason;
    if (!ScreenServices.GetFutileReason(at.x(), at.y(), copy.get(), futile, reason))
        return;
    // The note is stored only once the futile mark was accepted.
    QString why;
    if (!SayIfRefused(DCFutile(copy.get(), &why), copy->book, QStringLiteral("marked futile"), why))
        return;
    TNote note;
    note.code = QStringLiteral("FUT");
    note.optr = OperatorName.left(20);
    note.created = ServerNow();
    // A futile number of 3 with the reason "No access" is stored as "Futile: 3 No access".
    note.note = QStringLiteral("Futile: %1 %2").arg(futile).arg(reason);
    // A null FQivP is tested first and counts as a failed note. The futile mark stays in force
    // when the note fails; only the message tells of it.
    if (!FQivP || !FQivP->AddQivPNote(copy->book, copy->bday, &note))
        MessageDialog(MsgKind::Error, RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(FQivP)));
}
