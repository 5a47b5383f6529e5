/*
 * Finds the main window behind a list's host and compares the job selected there with the list's
 * own; a null main window passes both tests.
 */
#include "frames/joblist/PageChoice.h"

#include "shell/TFLaunch.h"
#include "shell/TFQivDespatch.h"

TFQivDespatch *PageWindowOf(QWidget *host)
{
    if (auto *main = qobject_cast<TFQivDespatch *>(host))
        return main;
    return qobject_cast<TFLaunch *>(host) ? FQivDespatch : nullptr;
}

TJobKey PageJob(const TFQivDespatch *main)
{
    return main ? TJobKey{main->selectedBook, main->selectedBday} : TJobKey{};
}

bool AgreesWithPage(const TFQivDespatch *main, TJobKey chosen)
{
    return !main || PageJob(main) == chosen;
}

bool ChoiceFollowsLeavingJob(const TFQivDespatch *main, TJobKey left, bool listFocused)
{
    // Without IsSet, an empty left could match a page that shows no job.
    return !main || (listFocused && left.IsSet() && PageJob(main) == left);
}
