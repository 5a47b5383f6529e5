/*
 * Opens the job-modify dialog for list rows, loaded jobs, new bookings and set-time requests, and
 * hands the outcome back as a bool. An entry first gives up while FJobMod is set, then creates the
 * dialog, fills its session by loading or copying a job, checks the stop count, prepares the
 * dialog for modifying or booking and runs it. Preparation comes after the job is in the session
 * and before Run. RegisterJobModify puts the entries into the service registers, so callers can
 * reach them without naming the dialog class.
 */
#include "screens/jobmodify/JobModEntries.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/ShellServices.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/jobmodify/JobModVariant.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TClientJobPanel.h"

#include <QApplication>

#include <memory>

namespace {

bool IsClientKind(JobModVariantKind kind)
{
    return kind == JobModVariantKind::Wyt || kind == JobModVariantKind::Daro || kind == JobModVariantKind::Jov;
}

// True when the site's dialog for a job of that company is part of this
// console (the standard, the Ombrel or a client site's dialog); a variant
// whose dialog is not says so.
bool DialogBuiltFor(int company)
{
    const JobModVariantKind kind = ChooseJobModVariantForCompany(company);
    if (kind == JobModVariantKind::Standard || kind == JobModVariantKind::Ombrel || IsClientKind(kind))
        return true;
    ShowInformationMessage(QStringLiteral("The \"%1\" dialog is not available on this console.")
                               .arg(JobModVariantCaption(kind)));
    return false;
}

// The caller owns the dialog and FJobMod merely watches it. As a QPointer it turns null by itself
// when the unique_ptr destroys the widget, so an early return after a failed load makes way for
// the next dialog without any reset.
std::unique_ptr<TFJobMod> NewDialog(JobModVariantKind kind = JobModVariantKind::Standard)
{
    auto dialog = std::make_unique<TFJobMod>(JobModVariantOf(kind), QApplication::activeWindow());
    FJobMod = dialog.get();
    return dialog;
}

// True means the job must be refused, and the operator has then been told why. A leg runs between
// two stops, so a job with one stop has a LegCount of 0 and no leg to put on view.
bool TooFewStops(const TFJobMod &d)
{
    if (d.session.StopCount() >= 2)
        return false;
    ShowErrorMessage(QStringLiteral("This job has fewer than two stops and cannot be modified here."));
    return true;
}

// exec blocks until the dialog closes, and the dialog object outlives it, so the booking entries
// can still read the session afterwards.
bool Run(TFJobMod &d) { return d.exec() == QDialog::Accepted; }

// The client sites' dialog on a loaded job (or the caller's copy): its
// customer, then (Wyt, loaded jobs) its job-times record.
bool RunClient(TFJobMod &d, bool loaded, TDateTime bookedTime)
{
    if (TooFewStops(d))
        return false;
    d.PrepareModify();
    if (!d.session.customer) {
        ShowErrorMessage(QStringLiteral("Error loading customer"));
        return false;
    }
    // A caller's copy skips the job times, which is why ModifyLoadedJob can pass 0 as the booked
    // time. For a loaded job, a false here ends the entry before the dialog is run.
    if (loaded && !d.clientPanel->LoadJobTimes(bookedTime))
        return false;
    return Run(d);
}

// The client sites' entries for a job number and day.
bool ModifyClientJobByNumber(JobModVariantKind kind, TListJob *row, int book, int bday, TDateTime bookedTime,
                             bool completeJob)
{
    auto d = NewDialog(kind);
    // The row is null when a set-time entry opened the dialog, so code that uses ajob has to allow
    // for that.
    d->ajob = row;
    d->completeJob = completeJob;
    if (!d->LoadJobByJobNo(book, bday))
        return false;
    return RunClient(*d, true, bookedTime);
}

bool ShowSetTimeClient(JobModVariantKind kind, int book, int bday, bool completeJob)
{
    if (FJobMod)
        return false;
    // The caller's from and to times are left as they are.
    return ModifyClientJobByNumber(kind, nullptr, book, bday, 0, completeJob);
}

// The booking entries: the dialog's job number and day, written back.
void WriteBack(const TFJobMod &d, int &book, int &bday)
{
    // Needs myJob to be set and the dialog still alive. The booking entries call this whatever Run
    // returned, so after a cancel book and bday also take what the session's job holds.
    book = d.session.myJob->book;
    bday = DayNumber(d.session.myJob->bday);
}

} // namespace

bool ModifyListJob(TListJob *job, bool fromCompletedWork, bool fromDocket)
{
    if (FJobMod || !job || !DialogBuiltFor(job->company))
        return false;
    const int book = job->book;
    const int bday = job->bday;
    const JobModVariantKind kind = ChooseJobModVariantForCompany(job->company);
    // Client kinds leave here: the two "from" flags are not passed on, and the row's time_b
    // becomes the booked time with which the job times are loaded.
    if (IsClientKind(kind))
        return ModifyClientJobByNumber(kind, job, book, bday, job->time_b, false);
    auto d = NewDialog(kind);
    d->ajob = job;
    d->fromCompletedWork = fromCompletedWork;
    d->fromDocket = fromDocket;
    // Ombrel loads the docket copy of a job opened from its docket.
    d->session.loadFromDocket = fromDocket && d->variant().ombrelRules;
    // The order matters: the stops are counted only once the load has put a job into the session.
    if (!d->LoadJobByJobNo(book, bday) || TooFewStops(*d))
        return false;
    d->PrepareModify();
    return Run(*d);
}

bool ModifyLoadedJob(TQivJob *job, bool fromCompletedWork, bool fromDocket)
{
    if (FJobMod || !job || !DialogBuiltFor(job->company))
        return false;
    const JobModVariantKind kind = ChooseJobModVariantForCompany(job->company);
    auto d = NewDialog(kind);
    d->fromCompletedWork = fromCompletedWork;
    d->fromDocket = fromDocket;
    // The caller's job is never changed: the dialog edits a copy.
    d->session.myJob = std::make_unique<TQivJob>();
    d->session.myJob->Assign(*job);
    if (IsClientKind(kind))
        return RunClient(*d, false, 0);
    if (TooFewStops(*d))
        return false;
    d->PrepareModify();
    return Run(*d);
}

bool BookNewJob(int &book, int &bday)
{
    if (FJobMod)
        return false;
    auto d = NewDialog();
    d->setWindowTitle(QStringLiteral("Book Job"));
    // Book 0 skips the load. A number that fails to load, or loads with a single stop, also leaves
    // copied false, so the operator gets the booking form without a copy instead of a refusal.
    const bool copied = book != 0 && d->LoadJobByJobNo(book, bday) && d->session.StopCount() >= 2;
    d->PrepareBooking(copied, false, QStringLiteral("Book Job"));
    const bool ok = Run(*d);
    WriteBack(*d, book, bday);
    return ok;
}

bool BookProjectJob(int &book, int &bday)
{
    if (FJobMod)
        return false;
    auto d = NewDialog();
    // Unlike BookNewJob, this entry has no blank form to fall back on; it ends here with book and
    // bday untouched.
    if (!d->LoadJobByJobNo(book, bday) || TooFewStops(*d))
        return false;
    d->PrepareBooking(true, true, QStringLiteral("Create Job"));
    const bool ok = Run(*d);
    WriteBack(*d, book, bday);
    return ok;
}

bool ShowSetTimeQuelm(int book, int bday, double &, double &, bool)
{
    if (FJobMod)
        return false;
    auto d = NewDialog(JobModVariantKind::Quelm);
    // The times are loaded before the stops are counted, so a job whose times fail to load is
    // refused without the message about stops.
    if (!d->LoadJobByJobNo(book, bday) || !d->LoadQuelmTimes() || TooFewStops(*d))
        return false;
    d->PrepareModify();
    if (!d->session.customer) {
        ShowErrorMessage(QStringLiteral("Error loading customer"));
        return false;
    }
    return Run(*d);
}

void RegisterJobModify()
{
    ScreenServices.onModifyListJob = ModifyListJob;
    ScreenServices.onModifyLoadedJob = ModifyLoadedJob;
    ScreenServices.onBookNewJob = BookNewJob;
    ScreenServices.onBookProjectJob = BookProjectJob;
    CommandServices.onModifyListJob = [](TListJob &row) { return ModifyListJob(&row, false, false); };
    // Evaluated at each call, so the answer follows the dialog's opening and closing.
    ShellServices.onJobModifyOpen = [] { return !FJobMod.isNull(); };
    ScreenServices.onShowSetTimeQuelm = ShowSetTimeQuelm;
    ScreenServices.onShowSetTimeWyt = [](int book, int bday, TDateTime &, TDateTime &, bool complete) {
        return ShowSetTimeClient(JobModVariantKind::Wyt, book, bday, complete);
    };
    ScreenServices.onShowSetTimeDaro = [](int book, int bday, TDateTime &, TDateTime &, bool complete) {
        return ShowSetTimeClient(JobModVariantKind::Daro, book, bday, complete);
    };
    ScreenServices.onShowSetTimeJov = [](int book, int bday, TDateTime &, TDateTime &, bool complete) {
        return ShowSetTimeClient(JobModVariantKind::Jov, book, bday, complete);
    };
}
