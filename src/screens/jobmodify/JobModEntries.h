#pragma once
// The entry routines of the job-modify dialogs: the two modify entries choose
// the site's variant; the booking entries open the standard dialog as a
// booking form. At most one job-modify dialog (any variant) is open at a
// time, and every entry returns false at once while one is (the booking
// entries then leave book and bday alone).
#include <QPointer>
#include <QWidget>

class TListJob;
class TQivJob;

// The open job-modify dialog of any variant, null when none.
inline QPointer<QWidget> FJobMod;

bool ModifyListJob(TListJob *job, bool fromCompletedWork, bool fromDocket);
bool ModifyLoadedJob(TQivJob *job, bool fromCompletedWork, bool fromDocket);
// A new booking: blank for book 0 (or a job that cannot be loaded), else a
// copy of that job; book and bday receive the new job's number and day.
bool BookNewJob(int &book, int &bday);
// A new job copied from a project's job; false when that job cannot be loaded.
bool BookProjectJob(int &book, int &bday);

// The Quelm dialog of the set-time entries on a "quelm" site: the job of
// that number and day (a day number or yyyymmdd); the two times are left as
// they are and the complete flag changes nothing. True when it saved.
bool ShowSetTimeQuelm(int book, int bday, double &fromTime, double &toTime, bool completeJob);

// Fills the registers: ScreenServices' modify and booking entries,
// CommandServices' modify entry and ShellServices.onJobModifyOpen.
void RegisterJobModify();
