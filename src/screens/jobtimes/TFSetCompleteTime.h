#pragma once
// "Set Complete Time": the date and time at which a job was completed, for
// the complete-job command. It shows the job's first drop.
#include "screens/jobtimes/TPodTimeDialog.h"

class TFSetCompleteTime : public TPodTimeDialog
{
    Q_OBJECT
public:
    TFSetCompleteTime(const TListJob &row, TDateTime start, QWidget *parent = nullptr);
};

// The dialog centred on the main window for a row; true with `when` the
// chosen date and time on OK, false on Cancel (when untouched). Without a
// row: true at once, `when` untouched.
bool GetCompleteTime(const TListJob *row, TDateTime &when);
