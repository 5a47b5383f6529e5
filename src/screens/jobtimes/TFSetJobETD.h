#pragma once
// "Change ETD Time": a new estimated time of departure (a time of day) and a
// reason for a job of two stops or more. It sends nothing; its caller does.
#include "core/DateHelpers.h"
#include "screens/jobtimes/TJobSideDialog.h"

class QLineEdit;
class TQivJob;

class TFSetJobETD : public TJobSideDialog
{
    Q_OBJECT
public:
    TFSetJobETD(const TQivJob *job, QWidget *parent = nullptr);

    QLineEdit *currentETDTime = nullptr;
    QLineEdit *newtime = nullptr;
    QLineEdit *Reason = nullptr;

    // The time of day read from the new-time box; 0 until one is read.
    TDateTime selectedTime = 0;

protected:
    void showEvent(QShowEvent *event) override;
    bool accepted() override;

private:
    bool newtimeExit();
    const TQivJob *j;
};

// The dialog with its top-left corner exactly at (x, y); false without a
// dialog for a job of fewer than two stops. On OK: the reason, the new ETD
// and the whole minutes between it and the ready (else booked) time, with
// "today" the server's date.
bool GetNewETD(int x, int y, TQivJob *job, int &minutes, QString &reason, TDateTime &newETD);
