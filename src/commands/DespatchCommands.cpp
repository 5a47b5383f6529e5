// The simple job commands: one request each, judged by the status rule (or,
// for the vehicle and despatch notes, the lenient rule with the error kept).
#include "commands/DespatchCommands.h"

#include "commands/CommandServices.h"
#include "commands/CommandSupport.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"


bool DCSplitJob(int drno, TListJob *row, int &perc)
{
    const auto job = CopyRow(row);
    if (!job || job->drno2 > 0 || job->drno == drno)
        return false;
    TDCRequest r("job", QStringLiteral("split"));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Add("driver2", drno).Optr().AddIf(perc > 0, "dperc", perc);
    return JudgeStatus(r, r.Send());
}

bool DCMoveJob(int drno, TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job || job->drno == drno)
        return false;
    TDCRequest r("job", QStringLiteral("move"));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Add("driver2", drno).Optr();
    return JudgeStatus(r, r.Send());
}

bool DCDeallocate(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    if (PrefConfirmDeallocate && job->time_p > 0
        && !AskYesNo(MsgKind::Confirmation,
                     QStringLiteral("This job has been marked as picked up\rAre you sure you want to deallocate")))
        return false;
    const bool allocated = job->time_a > 0;
    TDCRequest r("job", QStringLiteral("deallocate"));
    r.Book(*job).BdayText(*job).Area(*job).Optr().AddIf(allocated, "driver", job->drno);
    if (allocated && PrefLeaveDriverNumberOnDealloc) {
        r.Element("job", QStringLiteral("preallocate"));
        r.Book(*job).BdayText(*job).Area(*job).Optr().Add("driver", job->drno);
    }
    // The pre-allocation may be refused after the de-allocation went through
    // (a ban, a finished driver): every section counts.
    return JudgeEveryStatus(r, r.Send());
}

namespace {

bool SetJobText(TListJob *row, const char *command, const char *name, const QString &value)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QString::fromLatin1(command));
    r.Book(*job).BdayText(*job).Optr().Area(*job).Add(name, value).AddIf(job->time_a > 0, "driver", job->drno);
    const bool sent = r.Send();
    return JudgeAnswered(sent) && JudgeLenient(r, sent, "job", true);
}

bool LegCommand(TListJob *row, const char *command, int legno)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QString::fromLatin1(command));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Optr().Add("legno", legno);
    return JudgeStatus(r, r.Send());
}

} // namespace

bool DCSetVehicle(TListJob *job, const QString &vehicle)
{
    return SetJobText(job, "vehicle", "vehicle", vehicle);
}

bool DCSetDespatchNote(TListJob *job, const QString &note)
{
    return SetJobText(job, "despatchnote", "despatchnote", note);
}

bool DCSetJobDespatchNote(TQivJob *job, const QString &note)
{
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("despatchnote"));
    r.Add("book", job->book).Add("bday", DateToAttr(job->bday)).Optr().Add("area", job->servarea)
        .Add("despatchnote", note).AddIf(job->timeA != 0, "driver", job->driver);
    const bool sent = r.Send();
    return JudgeAnswered(sent) && JudgeLenient(r, sent, "job", true);
}

bool DCUnpickup(TListJob *job, int legno)
{
    return LegCommand(job, "unpickup", legno);
}

bool DCPickup(TListJob *job, int legno)
{
    return LegCommand(job, "pickup", legno);
}

bool DCSetStatus(TListJob *row, const QString &status)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("setstatus"));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Optr().Add("status", status);
    return JudgeStatus(r, r.Send());
}

bool DCSetPOD(TListJob *row, int legno, TDateTime podTime, const QString &podName)
{
    const auto job = CopyRow(row);
    if (!job)
        return false;
    TDCRequest r("job", QStringLiteral("pod"));
    r.Book(*job).BdayText(*job).Add("driver", job->drno).Add("legno", legno).Add("podname", podName)
        .Time("time", podTime).Optr();
    return JudgeStatus(r, r.Send());
}

void DCExtraChargesQuery(TListJob *row)
{
    const auto job = CopyRow(row);
    if (!job)
        return;
    if (CommandServices.ShowQueryHandleNotifyForJob(0, 0, *job))
        return;
    TDCRequest r("query", QStringLiteral("newquery"));
    r.Book(*job).BdayNumber(*job).Add("status", 1).Add("tooptr", QString()).Optr("fromoptr").Add("raised", 1)
        .Add("destination", 2).Add("mask", "N").Add("msg", "Notify Customer of Extra Charges");
    if (!r.Send()) {
        ShowErrorMessage(QStringLiteral("Failed to send query to the main system. Contact support"));
        return;
    }
    pugi::xml_node s = r.Section("query");
    if (!s)
        s = r.Section("job");
    if (!s)
        return;
    if (!IsSuccess(s))
        ShowErrorMessage(QStringLiteral("Failed to send query [") + GetAttrText(s, "ERROR") + QStringLiteral("]"));
}
