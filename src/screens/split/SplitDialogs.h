#pragma once
// Fills ScreenServices' split entries: the "Split Job" dialog and the
// advanced split dialog for a row and for a job by number.
void RegisterSplitDialogs();

#include <QString>

// On sites that split without asking for a share (PrefNoSplitPerc), both
// split dialogs are replaced by one question; true when it was asked, with
// `result` the driver (Yes, percent set to 0) or 0 (No).
bool AskSplitWithoutDialog(const QString &driverText, int driverNumber, int &percent, bool &moveJob, int &result);
