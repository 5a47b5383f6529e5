#include "frames/joblist/PageChoice.h"

#include "shell/TFQivDespatch.h"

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
    return !main || (listFocused && left.IsSet() && PageJob(main) == left);
}
