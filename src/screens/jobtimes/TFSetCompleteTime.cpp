/*
 * Asks for the moment a job was completed, using the shared pod-time dialog set up for the first
 * drop. GetCompleteTime seeds it from the caller's `when` and writes `when` back only after OK.
 */
#include "screens/jobtimes/TFSetCompleteTime.h"

#include "model/TListJob.h"
#include "screens/jobtimes/JobTimeRules.h"
#include "shell/TFQivDespatch.h"

// The position text is fixed on the first drop, so a row with three stops reads "1 of 3".
TFSetCompleteTime::TFSetCompleteTime(const TListJob &row, TDateTime start, QWidget *parent)
    : TPodTimeDialog({QStringLiteral("Set Complete Time"), QStringLiteral("Set Completed Time"), 1,
                      QStringLiteral("%1 of %2").arg(1).arg(row.stops.size()), 173},
                     row, start, parent)
{
    setObjectName(QStringLiteral("FSetCompleteTime"));
}

bool GetCompleteTime(const TListJob *row, TDateTime &when)
{
    if (!row)
        return true;
    TFSetCompleteTime dialog(*row, CompleteTimeStart(when, *row, ServerNow()), FQivDespatch);
    dialog.centreOnMainWindow();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    when = dialog._podDate + dialog._podTime;
    return true;
}
