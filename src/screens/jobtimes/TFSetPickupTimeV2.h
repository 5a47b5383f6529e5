#pragma once
// "Change Ready Time" for a job-list row: the despatcher picks a date and a
// time (within the next 4 days by the workstation's clock) or presses "Ready
// Now", and the dialog sends "setreqtime" itself. It works on its own copy
// of the row, taken when it is made.
#include "screens/jobtimes/TJobSideDialog.h"

#include <memory>

class QDateEdit;
class QLineEdit;
class QTimeEdit;
class TListJob;

class TFSetPickupTimeV2 : public TJobSideDialog
{
    Q_OBJECT
public:
    TFSetPickupTimeV2(const TListJob &row, QWidget *parent = nullptr);
    ~TFSetPickupTimeV2() override;

    QLineEdit *OldPuTime = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QTimeEdit *DateTimePicker2 = nullptr;
    QLineEdit *Reason = nullptr;
    QPushButton *Button3 = nullptr;   // "Ready Now"

protected:
    void showEvent(QShowEvent *event) override;
    bool accepted() override;

private:
    void SetPickers();
    void Button3Click();
    // Sends the new ready time; shows why when it failed.
    void Send(double newtime, bool now);
    std::unique_ptr<TListJob> j;
};

// The moment the two pickers hold, when it lies within the next 4 days of
// the workstation's clock; otherwise says why, focuses the date picker and
// answers false. Button `wait` is disabled meanwhile and enabled again on a
// refusal.
bool PickedMomentAccepted(QDateEdit *date, QTimeEdit *time, QPushButton *wait, double *chosen);

// The dialog at a screen point for a row; nothing without a row.
void ChangeReadyTimeV2(int x, int y, TListJob *job);
