#include "screens/split/SplitDialogs.h"

#include "commands/ScreenServices.h"
#include "screens/split/TFDriverSplitJob.h"
#include "screens/split/TFDriverSplitJobAdvanced.h"

void RegisterSplitDialogs()
{
    ScreenServices.onSplitJobDialog = SplitJobDialog;
    ScreenServices.onAdvancedSplitDialog = AdvancedSplitDialog;
    ScreenServices.onAdvancedSplitDialogByNumber = AdvancedSplitDialogByNumber;
}
