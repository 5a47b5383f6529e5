// Allocation confirmation with its repeat guard.
#include "commands/CommandSupport.h"
#include "commands/DespatchCommands.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "platform/Beep.h"

#include <cmath>

namespace {

// The last confirmation that passed the checks and was sent. It is keyed by
// the driver too: a drop of the same job on another driver within the guard's
// time (after a de-allocation, or after a refusal) is a new decision and goes
// out; only a repeat to the same driver is a double drop.
struct Guard {
    bool set = false;
    int book = 0;
    int bday = 0;
    int drno = 0;
    TDateTime time = 0;  // workstation clock
} g_guard;

bool GuardBlocks(const TListJob &job, TDateTime now)
{
    if (!g_guard.set || g_guard.book != job.book || g_guard.bday != job.bday || g_guard.drno != job.drno)
        return false;
    const double ms = std::round((now - g_guard.time) * MSecsPerDay);
    // A guard time later than now (the clock was set back) does not block.
    return ms >= 0 && ms < 5000;
}

} // namespace

void ResetConfirmGuard()
{
    g_guard = Guard();
}

bool DCConfirm(TListJob *row, bool override)
{
    const auto held = CopyRow(row);
    if (!held)
        return false;
    const TListJob &job = *held;
    // A job that has no driver is given to nobody: nothing is sent.
    if (job.drno <= 0) {
        Beep();
        return false;
    }
    if (GuardBlocks(job, Now()))
        return false;
    if (!CanAllocateJob(held.get()))
        return false;
    if (override && PrefWarnUserOnOverride
        && MessageDialog(MsgKind::Warning,
                         QStringLiteral("OVERRIDE ALLOCATE: Are you sure you want to override allocate job ")
                             + QString::number(job.book) + QStringLiteral(" to driver ") + QString::number(job.drno)
                             + QStringLiteral("?"),
                         MsgButtons::YesCancel)
               != MsgResult::Yes)
        return false;
    g_guard.set = true;
    g_guard.book = job.book;
    g_guard.bday = job.bday;
    g_guard.drno = job.drno;
    g_guard.time = Now();

    const QString word = override ? QStringLiteral("override")
                                  : PrefForceAllocation ? QStringLiteral("confirmoroverride") : QStringLiteral("confirm");
    TDCRequest r("job", word);
    r.Book(job).BdayText(job).Optr().Area(job).Add("driver", job.drno).Time("time", ServerNow());
    const bool result = r.SendJudged();
    if (result) {
        ShellServices.SendMessageToDriver(job.drno);
        const QString alert = GetAttrText(r.Section("job"), "ALERT");
        if (!alert.isEmpty())
            ShowInformationMessage(alert);
    }
    if (PrefAutoSelectDriverOnAllocate)
        ShellServices.SelectDriver(job.drno);
    // Every failure is said: a refusal, a busy link or no reply.
    if (!result)
        ShowErrorMessage(QStringLiteral("Failed to allocate job: ") + DCLastError);
    return result;
}
