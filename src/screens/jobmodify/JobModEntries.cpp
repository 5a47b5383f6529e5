#include "screens/jobmodify/JobModEntries.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/ShellServices.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/jobmodify/JobModVariant.h"
#include "screens/jobmodify/JobModifyDialog.h"

#include <QApplication>

#include <memory>

namespace {

// True when the site's dialog for a job of that company is part of this
// console (the standard or the Ombrel dialog); a variant whose dialog is not
// says so.
bool DialogBuiltFor(int company)
{
    const JobModVariantKind kind = ChooseJobModVariantForCompany(company);
    if (kind == JobModVariantKind::Standard || kind == JobModVariantKind::Ombrel)
        return true;
    ShowInformationMessage(QStringLiteral("The \"%1\" dialog is not available on this console.")
                               .arg(JobModVariantCaption(kind)));
    return false;
}

std::unique_ptr<JobModifyDialog> NewDialog(JobModVariantKind kind = JobModVariantKind::Standard)
{
    auto dialog = std::make_unique<JobModifyDialog>(JobModVariantOf(kind), QApplication::activeWindow());
    FJobMod = dialog.get();
    return dialog;
}

bool TooFewStops(const JobModifyDialog &d)
{
    if (d.session.StopCount() >= 2)
        return false;
    ShowErrorMessage(QStringLiteral("This job has fewer than two stops and cannot be modified here."));
    return true;
}

bool Run(JobModifyDialog &d) { return d.exec() == QDialog::Accepted; }

// The booking entries: the dialog's job number and day, written back.
void WriteBack(const JobModifyDialog &d, int &book, int &bday)
{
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
    auto d = NewDialog(ChooseJobModVariantForCompany(job->company));
    d->ajob = job;
    d->fromCompletedWork = fromCompletedWork;
    d->fromDocket = fromDocket;
    // Ombrel loads the docket copy of a job opened from its docket.
    d->session.loadFromDocket = fromDocket && d->variant().ombrelRules;
    if (!d->LoadJobByJobNo(book, bday) || TooFewStops(*d))
        return false;
    d->PrepareModify();
    return Run(*d);
}

bool ModifyLoadedJob(TQivJob *job, bool fromCompletedWork, bool fromDocket)
{
    if (FJobMod || !job || !DialogBuiltFor(job->company))
        return false;
    auto d = NewDialog(ChooseJobModVariantForCompany(job->company));
    d->fromCompletedWork = fromCompletedWork;
    d->fromDocket = fromDocket;
    // The caller's job is never changed: the dialog edits a copy.
    d->session.myJob = std::make_unique<TQivJob>();
    d->session.myJob->Assign(*job);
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
    ShellServices.onJobModifyOpen = [] { return !FJobMod.isNull(); };
    ScreenServices.onShowSetTimeQuelm = ShowSetTimeQuelm;
}
