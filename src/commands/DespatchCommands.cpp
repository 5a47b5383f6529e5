// The simple job commands: one request each, judged by the one judgement.
#include "commands/DespatchCommands.h"

#include "commands/CommandServices.h"
#include "commands/CommandSupport.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"


bool DCSplitJob(int drno, TListJob *row, int &perc, QString *why)
{
    // Each early false below returns before SendJudged runs, so it leaves `why` and DCLastError as
    // they were; a caller that shows `why` must not take an older text in it for the reason.
    const auto job = CopyRow(row);
    if (!job || job->drno2 > 0 || job->drno == drno)
        return false;
    TDCRequest r("job", QStringLiteral("split"));
    // "driver" is the driver the job has now and "driver2" the one who joins. With perc 40 the
    // request carries dperc="40"; with 0 or less the attribute is left out, not sent as 0. perc is
    // only read here, although it is passed by reference.
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Add("driver2", drno).Optr().AddIf(perc > 0, "dperc", perc);
    return r.SendJudged(why);
}

bool DCMoveJob(int drno, TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job || job->drno == drno)
        return false;
    TDCRequest r("job", QStringLiteral("move"));
    // The same driver pair as in a split; the command word alone tells the server that drno
    // replaces the present driver.
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Add("driver2", drno).Optr();
    return r.SendJudged(why);
}

bool DCDeallocate(TListJob *row, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    // The question comes before anything is built, so declining sends nothing. The job is the copy
    // taken above, so a change pushed while the dialog is open is not seen by the lines below.
    if (PrefConfirmDeallocate && job->time_p > 0
        && !AskYesNo(MsgKind::Confirmation,
                     QStringLiteral("This job has been marked as picked up\rAre you sure you want to deallocate")))
        return false;
    const bool allocated = job->time_a > 0;
    TDCRequest r("job", QStringLiteral("deallocate"));
    // A job with no allocation time goes out without "driver", even when its drno is set.
    r.Book(*job).BdayText(*job).Area(*job).Optr().AddIf(allocated, "driver", job->drno);
    if (allocated && PrefLeaveDriverNumberOnDealloc) {
        // Element moves the target of the following attributes to a second "job" section, so the
        // de-allocation's attributes must be complete by now. For an allocated job of driver 12
        // the request holds "deallocate" and then "preallocate", both with driver="12".
        r.Element("job", QStringLiteral("preallocate"));
        r.Book(*job).BdayText(*job).Area(*job).Optr().Add("driver", job->drno);
    }
    // The pre-allocation may be refused after the de-allocation went through
    // (a ban, a finished driver): every section counts.
    return r.SendJudged(why);
}

namespace {

// Sends one text of a job; `command` is the command word and `name` the attribute that holds the
// value. An empty value is still sent as an attribute, because it goes through Add and not AddIf.
bool SetJobText(TListJob *row, const char *command, const char *name, const QString &value, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QString::fromLatin1(command));
    r.Book(*job).BdayText(*job).Optr().Area(*job).Add(name, value).AddIf(job->time_a > 0, "driver", job->drno);
    // Taken unless refused: the vehicle and despatch note read no STATUS.
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

// Shared by pick-up and its undoing, which differ only in the command word. legno goes out as
// given, without a range check, and the driver is sent whether or not the job is allocated.
bool LegCommand(TListJob *row, const char *command, int legno, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QString::fromLatin1(command));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Optr().Add("legno", legno);
    return r.SendJudged(why);
}

} // namespace

bool DCSetVehicle(TListJob *job, const QString &vehicle, QString *why)
{
    return SetJobText(job, "vehicle", "vehicle", vehicle, why);
}

bool DCSetDespatchNote(TListJob *job, const QString &note, QString *why)
{
    return SetJobText(job, "despatchnote", "despatchnote", note, why);
}

bool DCSetJobDespatchNote(TQivJob *job, const QString &note, QString *why)
{
    // This job is not copied: its values are all read into the request before SendJudged starts to
    // wait, and the pointer is not used after that. Keep it so if code is added after the send.
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("despatchnote"));
    // The attributes are written by hand because Book, BdayText and Area take a TListJob. Here
    // bday is a date and not a day number, and the area is servarea as it stands, with no 0 for an
    // advanced job.
    r.Add("book", job->book).Add("bday", DateToAttr(job->bday)).Optr().Add("area", job->servarea)
        .Add("despatchnote", note).AddIf(job->timeA != 0, "driver", job->driver);
    return r.SendJudged(why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
}

bool DCUnpickup(TListJob *job, int legno, QString *why)
{
    return LegCommand(job, "unpickup", legno, why);
}

bool DCPickup(TListJob *job, int legno, QString *why)
{
    return LegCommand(job, "pickup", legno, why);
}

bool DCSetStatus(TListJob *row, const QString &status, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("setstatus"));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Optr().Add("status", status);
    return r.SendJudged(why);
}

bool DCSetPOD(TListJob *row, int legno, TDateTime podTime, const QString &podName, QString *why)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("pod"));
    // The time goes out to the minute: 14:05 on 3 March 2024 becomes "030320241405".
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Add("legno", legno).Add("podname", podName)
        .Time("time", podTime).Optr();
    return r.SendJudged(why);
}

void DCExtraChargesQuery(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return;
    // A true result ends the command with no query raised; only false leads on to the request
    // below.
    if (CommandServices.ShowQueryHandleNotifyForJob(0, 0, *job))
        return;
    TDCRequest r("query", QStringLiteral("newquery"));
    // This request carries bday as the plain day number, where the other commands here send a date
    // text.
    r.Book(*job).BdayNumber(*job).Add("status", 1).Add("tooptr", QString()).Optr("fromoptr").Add("raised", 1)
        .Add("destination", 2).Add("mask", "N").Add("msg", "Notify Customer of Extra Charges");
    // Send is used instead of SendJudged because the reply may first have to be matched to another
    // section name. The result can be ignored, as the judgement below covers a failed send;
    // DCLastError is not written on this path.
    r.Send();
    // The server may answer the query in a "job" section instead; an answer
    // without either raised it, one that came back must say "SUCCESS".
    const bool asJob = r.Answered() && !r.Section("query") && r.Section("job");
    // With no readable "query" section but a "job" one, the request is judged as if it had sent
    // "job". The fixed true and false stand for answered and link not busy, which asJob already
    // implies.
    const TReplyJudgement j = asJob ? JudgeReply(AnsweredAs(RequestSent(r.request()), QStringLiteral("job")), r.reply(),
                                                 true, false, TReplyContract::StatusIfSection)
                                    : r.Judge(TReplyContract::StatusIfSection);
    if (j)
        return;
    // No answer covers a missing link, a busy link and a lost reply; the other branch shows why
    // the server's answer was judged a failure.
    if (!r.Answered())
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send query to the main system. Contact support"), j.reason));
    else
        ShowErrorMessage(QStringLiteral("Failed to send query [") + j.reason + QStringLiteral("]"));
}
