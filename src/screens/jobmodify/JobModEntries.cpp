#include "screens/jobmodify/JobModEntries.h"

#include "commands/CommandServices.h"
#include "core/ShellServices.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/jobmodify/JobModVariant.h"

namespace {

// True when the site opens the standard dialog for a job of that company; a
// variant whose dialog is not part of this console yet says so.
bool StandardDialogFor(int company)
{
    const JobModVariantKind kind = ChooseJobModVariantForCompany(company);
    if (kind == JobModVariantKind::Standard)
        return true;
    ShowInformationMessage(QStringLiteral("The \"%1\" dialog is not available on this console.")
                               .arg(JobModVariantCaption(kind)));
    return false;
}

} // namespace

bool ModifyListJob(TListJob *job, bool /*fromCompletedWork*/, bool /*fromDocket*/)
{
    if (FJobMod || !job || !StandardDialogFor(job->company))
        return false;
    return false;
}

bool ModifyLoadedJob(TQivJob *job, bool /*fromCompletedWork*/, bool /*fromDocket*/)
{
    if (FJobMod || !job || !StandardDialogFor(job->company))
        return false;
    return false;
}

void RegisterJobModify()
{
    ScreenServices.onModifyListJob = ModifyListJob;
    ScreenServices.onModifyLoadedJob = ModifyLoadedJob;
    CommandServices.onModifyListJob = [](TListJob &row) { return ModifyListJob(&row, false, false); };
    ShellServices.onJobModifyOpen = [] { return !FJobMod.isNull(); };
}
