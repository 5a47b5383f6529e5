#pragma once
// The entry routines of the set-time family: each picks the site's dialog by
// its client code (and the layout option "settimewithreturn"), opens it
// modally and hands back the from and to times. True when it closed with OK.
#include "core/DateHelpers.h"

class TListJob;
class TQivJob;

bool ShowSetTime(TListJob *job, TDateTime &fromTime, TDateTime &toTime, bool completeJob);
bool ShowSetTimeForJob(TQivJob *job, TDateTime &fromTime, TDateTime &toTime, bool completeJob);

// Fills ScreenServices' set-time entries.
void RegisterSetTime();
