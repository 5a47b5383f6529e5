#pragma once
// The entry routines of the job-modify dialogs: the two modify entries choose
// the site's variant; at most one job-modify dialog (any variant) is open at a
// time, and every entry returns false at once while one is.
#include <QPointer>
#include <QWidget>

class TListJob;
class TQivJob;

// The open job-modify dialog of any variant, null when none.
inline QPointer<QWidget> FJobMod;

bool ModifyListJob(TListJob *job, bool fromCompletedWork, bool fromDocket);
bool ModifyLoadedJob(TQivJob *job, bool fromCompletedWork, bool fromDocket);

// Fills the registers: ScreenServices' modify entries, CommandServices'
// modify entry and ShellServices.onJobModifyOpen.
void RegisterJobModify();
