#pragma once
// "Set Complete Time": the date and time at which a job was completed, for
// the complete-job command. It works on its own copy of the row.
#include "core/DateHelpers.h"
#include "screens/jobtimes/TJobSideDialog.h"

#include <memory>

class QLineEdit;
class TListJob;

class TFSetCompleteTime : public TJobSideDialog
{
    Q_OBJECT
public:
    TFSetCompleteTime(const TListJob &row, TDateTime start, QWidget *parent = nullptr);
    ~TFSetCompleteTime() override;

    QLineEdit *PODDate = nullptr;
    QLineEdit *PODTime = nullptr;

    TDateTime _podDate = 0;   // whole days
    TDateTime _podTime = 0;   // time of day

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<TListJob> j;
};

// The dialog centred on the main window for a row; true with `when` the
// chosen date and time on OK, false on Cancel (when untouched). Without a
// row: true at once, `when` untouched.
bool GetCompleteTime(const TListJob *row, TDateTime &when);
