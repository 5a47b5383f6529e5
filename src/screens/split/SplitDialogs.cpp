/*
 * Hands the split dialog functions to ScreenServices as callbacks, and lets one yes-or-no question
 * stand in for them when PrefNoSplitPerc is set.
 */
#include "screens/split/SplitDialogs.h"

#include "commands/ScreenServices.h"
#include "core/Preferences.h"
#include "platform/MessageDialog.h"
#include "screens/split/TFDriverSplitJob.h"
#include "screens/split/TFDriverSplitJobAdvanced.h"

void RegisterSplitDialogs()
{
    ScreenServices.onSplitJobDialog = SplitJobDialog;
    ScreenServices.onAdvancedSplitDialog = AdvancedSplitDialog;
    ScreenServices.onAdvancedSplitDialogByNumber = AdvancedSplitDialogByNumber;
}

bool AskSplitWithoutDialog(const QString &driverText, int driverNumber, int &percent, bool &moveJob, int &result)
{
    if (!PrefNoSplitPerc)
        return false;
    // Set before the question, so that No returns 0; percent and moveJob then keep the caller's
    // values.
    result = 0;
    if (ConfirmYesNo(QStringLiteral("Are you sure you want to split this job with driver ") + driverText)) {
        percent = 0;
        moveJob = false;
        result = driverNumber;
    }
    return true;
}
