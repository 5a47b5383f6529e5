#pragma once
// "Change Ready Time" for a whole job (the job-modify dialogs): a new ready
// time typed as free text and a reason. It only returns both; the caller
// applies them to the job it edits.
#include "core/DateHelpers.h"
#include "screens/jobtimes/TJobSideDialog.h"

class QLineEdit;
class TQivJob;
class TStop;

class TFSetPickupTime : public TJobSideDialog
{
    Q_OBJECT
public:
    TFSetPickupTime(const TQivJob *job, QWidget *parent = nullptr);

    QLineEdit *OldPuTime = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *PUTime = nullptr;
    QLineEdit *Reason = nullptr;

    // The time accepted from the entry; 0 when none.
    TDateTime newtime = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool PUTimeExit();
    const TQivJob *j;
    const TStop *stop = nullptr;
};

// The dialog at a screen point for a job: the new ready time on OK (0 when
// none was accepted) with the reason as typed; 0 on Cancel, reason untouched.
TDateTime ChangeReadyTime(int left, int top, TQivJob *job, QString &reason);
